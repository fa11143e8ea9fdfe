// The wave area: scale, rulers, clips, the play cursor, following the score,
// and editing by mouse and keys.
#include <algorithm>
#include <cmath>

#include "interface/controls/MCGdiObj.h"
#include "interface/document/MCOpusDoc.h"
#include "interface/registry/MCUtilities.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/Preferences.h"
#include "kernwood/states/SCBase.h"
#include "sequencer/CSequence.h"
#include "sonoscope/CWaveWnd.h"
#include "sonoscope/SonoscopeIds.h"

// Shows waves as clips along a time axis and turns mouse and key input into undoable edits.
// UpdateScaleParams derives the view's width and its seconds per pixel from the end time of the
// score, and drawing, hit testing and dragging use that through TIMEtoVP, VPtoTIME and the
// matching row functions. A drag shifts clip rectangles alone; OnMouseDragEnd then reads the
// rectangles back and applies commands to the waves. OnUpdate receives numbered hints that start
// and stop two timers, one for the play cursor and one for following. InitView has to supply the
// document before a scale can be computed.
IMPLEMENT_DYNCREATE(CWaveScrollView, MCScrollView)

BEGIN_MESSAGE_MAP(CWaveScrollView, MCScrollView)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_MOUSEMOVE()
ON_WM_KEYDOWN()
ON_WM_TIMER()
ON_COMMAND(ID_WAVE_DELETE, OnEditDelete)
ON_UPDATE_COMMAND_UI(ID_WAVE_DELETE, OnUpdateEditDelete)
ON_COMMAND(ID_EDIT_SELECT_ALL, OnEditSelectAll)
ON_UPDATE_COMMAND_UI(ID_EDIT_SELECT_ALL, OnUpdateEditSelectAll)
END_MESSAGE_MAP()

namespace {

// Pixels map evenly onto seconds, not onto score time, so a time built from a pixel or a ruler
// second is marked as clock time here. Callers that need score time convert it with ToNormal.
MCTime AreaClock(float seconds) {
  MCTime t;
  t.SetMode(MCTime::kClock);
  t.SetSeconds(seconds);
  return t;
}

}  // namespace

CWaveScrollView::CWaveScrollView() {
  EnableQuickScroll(FALSE);
  EnableDragSelect(FALSE);
  m_highlightTime = MCTime::TimeNull();
  m_followTime = MCTime::TimeNull();
  // The destructor writes this same key, so the zoom carries over to the next view. The clamp lets
  // a NaN through, because its comparisons are all false; the negated test on the next line turns
  // that into the minimum.
  m_fScale = std::clamp(LoadFloatPreference(SONOSCOPE_SECTION, "ScaleFactor", 0.02f), 0.001f, 3.0f);
  if (!(m_fScale > 0.001f)) m_fScale = 0.001f;
  // Bit 1 means follow the score and bit 2 means show the play cursor. Bit 4 is insert mode, which
  // SetInsertMode sets and clears.
  m_bFlags = (BYTE)((LoadIntPreference("Settings", "FollowScore", 1) ? 1 : 0) |
                    (LoadIntPreference("Settings", "HighlightScore", 1) ? 2 : 0));
  // A COLORREF holds blue, green and red from high byte to low, so the default 0x00FFFF is yellow.
  m_crHighlight = (COLORREF)LoadIntPreference("Settings\\Color", "Highlight", 0x00FFFF);
  LOGFONT lf{};
  LoadFontPreference(SONOSCOPE_SECTION, "RulerFont", "Arial", -12, 0, 0, 0, DEFAULT_CHARSET, lf);
  m_rulerFont.CreateFontIndirect(&lf);
}

CWaveScrollView::~CWaveScrollView() { SaveFloatPreference(SONOSCOPE_SECTION, "ScaleFactor", m_fScale); }

BOOL CWaveScrollView::Create(LPCTSTR cls, LPCTSTR name, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                             CCreateContext* context) {
  if (!MCScrollView::Create(cls, name, style, rect, parent, id, context)) return FALSE;
  m_hInsertCursor = ::LoadCursor(nullptr, MAKEINTRESOURCE(IDC_WAVE_INSERT));
  // Does nothing while there is no conductor; InitView measures again through SetRange once it has
  // one.
  UpdateScaleParams();
  return TRUE;
}

void CWaveScrollView::InitView(MCOpusDoc* doc, CWaveWnd* frame) {
  m_pFrame = frame;
  m_pDoc = doc;
  // Each pointer is derived from the one before, so a null document leaves them all null. The
  // other methods test these pointers instead of assuming that a document is attached.
  m_pPerf = doc ? doc->GetBaseEvent() : nullptr;
  m_pConductor = m_pPerf ? m_pPerf->GetConductor() : nullptr;
  m_pSequence = doc ? doc->GetSequence() : nullptr;
  SetRange();
}

void CWaveScrollView::OnInitialUpdate() {
  MCScrollView::OnInitialUpdate();
  SetRange();
  // The track count sets the height of the view, so it is taken from the panel before anything is
  // laid out in rows.
  if (m_pPanel) SetTrackCount(m_pPanel->GetTrackCount());
  // A view opened in the suite's edit mode starts in insert mode.
  if (SCMode::GetMode() == 1502) SetInsertMode(TRUE);
}

void CWaveScrollView::OnPrepareDC(CDC* dc, CPrintInfo* info) { MCScrollView::OnPrepareDC(dc, info); }

CPoint CWaveScrollView::ScrollBy(CPoint delta, BOOL doScroll) {
  // The frame gets the request first when there is one. Scrolls made by ScrollTimeToVisible take
  // this route too.
  if (m_pFrame) return m_pFrame->ScrollBy(delta, doScroll);
  return MCScrollView::ScrollBy(delta, doScroll);
}

// ---------------------------------------------------------------------------
// Scale and mapping.

void CWaveScrollView::UpdateScaleParams() {
  // Recomputes the view size and the pixel mapping, and has to run after a change of scale, range
  // or track count. The width is rounded to whole pixels and the real seconds per pixel is then
  // taken from that width, so the end of the score falls exactly on the last pixel. For example,
  // 60.005 s at scale 0.02 gives 3000 pixels and about 0.0200017 s per pixel.
  if (m_fScale == 0.0f || !m_pConductor) return;
  MCTime end = m_pConductor->GetMaxMeasureEndTime();
  ToClock(end);
  const float t = end.GetSeconds();
  const int w = (int)(t / m_fScale + 0.5f);
  SetViewSize(CSize(w, m_nTrackCount * m_nTrackHeight + m_nRulerHeight));
  // With no width there is nothing to divide by. The zero stored here is what TIMEtoVP tests
  // before its own division.
  if (w == 0) {
    m_fSecondsPerPixel = m_fTimeOffset = 0.0f;
  } else {
    m_fSecondsPerPixel = t / (float)w;
    m_fTimeOffset = t - (float)w * m_fSecondsPerPixel;
  }
}

void CWaveScrollView::SetScale(float scale) {
  // Keeps the scale between 0.001 and 3 seconds per pixel. Writing the lower test as a negation
  // also catches NaN, which would pass a plain "less than" test.
  m_fScale = std::min(scale, 3.0f);
  if (!(m_fScale > 0.001f)) m_fScale = 0.001f;
  UpdateScaleParams();
  // Clip rectangles are stored in view pixels, so after a zoom each clip has to work out its
  // rectangle again from its wave. This comes after UpdateScaleParams because the new mapping must
  // be in place.
  for (int n = 1; n <= m_nTrackCount; ++n)
    if (CWaveTrack* form = GetTrack(n))
      for (POSITION pos = form->GetWaveList().GetHeadPosition(); pos;)
        static_cast<CSonoscope*>(form->GetWaveList().GetNext(pos))->UpdateWaveRect(FALSE);
}

void CWaveScrollView::SetRange() {
  // The range is kept as the conductor gives it, without conversion to the clock.
  // UpdateScaleParams and the seconds ruler convert their own copies.
  if (m_pConductor) m_fRange = m_pConductor->GetMaxMeasureEndTime().GetSeconds();
  UpdateScaleParams();
}

// Gives the part of the range that fits in the window, in the units of m_fRange. A window 800
// pixels wide over an extent of 3200 shows a quarter of it. Without a window or an extent the
// answer is 0.
float CWaveScrollView::GetVisibleRange() {
  const CRect& extent = GetExtent();
  if (extent.Width() == 0 || !m_hWnd) return 0.0f;
  return (float)m_rectView.Width() / (float)std::abs(extent.Width()) * m_fRange;
}

void CWaveScrollView::SetTrackCount(int n) {
  m_nTrackCount = n;
  UpdateScaleParams();
}

// Converts in place, with the performance locked until the function returns. Without a sequence
// the time is left as it was.
void CWaveScrollView::ToClock(MCTime& t) {
  if (!m_pSequence) return;
  ECPerformanceLock lock(m_pSequence->GetPerformance());
  m_pSequence->ClockTime(t);
}

void CWaveScrollView::ToNormal(MCTime& t) {
  if (!m_pSequence) return;
  ECPerformanceLock lock(m_pSequence->GetPerformance());
  m_pSequence->NormalizeTime(t);
}

// Works on a copy because ToClock changes its argument, and the caller's time must keep its own
// mode. At 0.02 s per pixel and no offset, 2.5 s lands on pixel 125. Without a mapping the result
// is 0.
int CWaveScrollView::TIMEtoVP(MCTime& t) {
  if (m_fSecondsPerPixel == 0.0f) return 0;
  MCTime c = t;
  ToClock(c);
  return (int)((c.GetSeconds() - m_fTimeOffset) / m_fSecondsPerPixel + 0.5f);
}

// The reverse of TIMEtoVP, always returning clock time. Positions left of the start are held at 0,
// so a clip dragged past the left edge stops at the beginning.
MCTime CWaveScrollView::VPtoTIME(int x) {
  return AreaClock(std::max(0.0f, (float)x * m_fSecondsPerPixel + m_fTimeOffset));
}

// Gives the top edge of a row. Rows count from 1 and begin below the ruler.
int CWaveScrollView::TRACKtoVP(int n) { return (n - 1) * m_nTrackHeight + m_nRulerHeight; }

// Gives the row under a height, held to the existing rows: the ruler counts as row 1 and anything
// below the last row as the last. With a ruler of 20, rows of 50 and three tracks, y = 75 gives 55
// / 50 = 1 and so row 2.
int CWaveScrollView::VPtoTRACK(int y) {
  if (m_nTrackHeight == 0) return 0;
  const CRect& e = GetExtent();
  // The extent may run upward or downward, so its edges are put in order before clamping.
  y = std::clamp(y, (int)std::min(e.top, e.bottom), (int)std::max(e.top, e.bottom));
  const int c = (y - m_nRulerHeight) / m_nTrackHeight;
  if (c >= m_nTrackCount - 1) return m_nTrackCount;
  if (c <= 0) return 1;
  return c + 1;
}

CWaveTrack* CWaveScrollView::GetTrack(int n) { return m_pPanel ? m_pPanel->GetTrack(n) : nullptr; }

int CWaveScrollView::GetWaveCount(int n) {
  // -1 asks for the total over all tracks. Any other number outside the rows returns -1, while a
  // valid row without a track object returns 0.
  if (n == -1) {
    int count = 0;
    for (int i = 1; i <= m_nTrackCount; ++i)
      if (CWaveTrack* form = GetTrack(i)) count += form->GetWaveCount();
    return count;
  }
  if (n < 1 || n > m_nTrackCount) return -1;
  CWaveTrack* form = GetTrack(n);
  return form ? form->GetWaveCount() : 0;
}

void CWaveScrollView::ClearAllTracks() {
  // The selection holds plain pointers to clips, so it is emptied before the tracks remove theirs;
  // otherwise it would still list removed clips.
  m_selection.RemoveAll();
  for (int i = 1; i <= m_nTrackCount; ++i)
    if (CWaveTrack* form = GetTrack(i)) form->RemoveWaves();
}

// Brings a time into the form the bar displays: clock time in mode 1 or when there is no bar,
// score time otherwise.
void CWaveScrollView::ModeFormat(MCTime& t) {
  if (!m_pSequence) return;
  if (!m_pBar || m_pBar->GetDisplayMode() == 1)
    ToClock(t);
  else
    ToNormal(t);
}

// ---------------------------------------------------------------------------
// Drawing.

std::vector<CWaveScrollView::RulerMark> CWaveScrollView::RulerMarks(int left, int right) {
  std::vector<RulerMark> marks;
  if (m_fScale == 0.0f) return marks;
  // Pixels per second, which decides how far apart labels must stand to stay readable. Scale 0.1
  // gives 10, hence a step of 5 seconds or 4 measures; scale 0.02 gives 50 and labels each second
  // or measure.
  const int p = (int)(1.0f / m_fScale + 0.5f);
  // Labels are centred on their line, so a line just outside the window can still have part of its
  // text inside. The margin of 20 keeps such marks.
  auto inWindow = [&](int x) { return x >= left - 20 && x <= right + 20; };
  const bool seconds = !m_pBar || m_pBar->GetDisplayMode() == 1;
  MCTime endTime(m_fRange);
  if (seconds) {
    const int step = p < 2 ? 50 : p < 5 ? 20 : p < 10 ? 10 : p < 20 ? 5 : p < 50 ? 2 : 1;
    MCTime e = endTime;
    ToClock(e);
    const float end = e.GetSeconds();
    // Steps above 2 visit labelled seconds only. With a step of 2 the loop still goes second by
    // second, so the odd seconds get a line without text.
    for (int s = 0; (float)s<end; s += step> 2 ? step : 1) {
      MCTime t = AreaClock((float)s);
      const int x = TIMEtoVP(t);
      if (!inWindow(x)) continue;
      CString label;
      if (s % step == 0) label.Format(s == 0 ? " %d" : "%ds", s);
      marks.push_back({x, label});
    }
    endTime = e;
  } else {
    const int step = p < 2 ? 32 : p < 4 ? 16 : p < 8 ? 8 : p < 16 ? 4 : p < 32 ? 2 : 1;
    // Measures differ in length, so positions are found by adding up each meter's length from the
    // start, even for measures left of the window. With a step of 4 the labels read 1, m5, m9.
    float t = 0.0f;
    for (int i = 0; t < m_fRange; ++i) {
      MCTime at(t);
      const int x = TIMEtoVP(at);
      if ((step <= 2 || i % step == 0) && inWindow(x)) {
        CString label;
        if (i % step == 0) label.Format(i == 0 ? " %d" : "m%d", i + 1);
        marks.push_back({x, label});
      }
      ECMeter* meter = m_pConductor ? m_pConductor->GetMeterAtTime(at) : nullptr;
      const float length = meter ? meter->GetMeasureLength() : 0.0f;
      // A meter without length would never reach the end.
      if (!(length > 0.0f)) break;
      t += length;
    }
  }
  // The score ends with a double line, two marks 3 pixels apart. It is left out when one unit of
  // time or less is visible, or when there is no window.
  if (GetVisibleRange() > 1.0f) {
    const int x = TIMEtoVP(endTime);
    for (int dx : {0, 3})
      if (inWindow(x + dx)) marks.push_back({x + dx, CString()});
  }
  return marks;
}

void CWaveScrollView::DrawGrid(CDC* dc) {
  // The drawing rectangle is in view coordinates, while the device context takes the converted
  // ones. Each shape here is computed in view pixels and passed through VPtoLP last.
  CRect fill = m_rectDraw;
  VPtoLP(&fill);
  dc->FillSolidRect(&fill, ::GetSysColor(COLOR_BTNSHADOW));
  const CRect& e = GetExtent();
  CRect extent(e.left, std::min(e.top, e.bottom), e.right, std::max(e.top, e.bottom));
  CRect draw;
  if (!draw.IntersectRect(&m_rectDraw, &extent) || m_fScale == 0.0f) return;
  const int saved = dc->SaveDC();
  dc->SelectObject(&m_rulerFont);
  dc->SetTextAlign(TA_CENTER | TA_BOTTOM);
  dc->SetBkMode(OPAQUE);
  dc->SetTextColor(::GetSysColor(COLOR_BTNHIGHLIGHT));
  dc->SetBkColor(::GetSysColor(COLOR_BTNSHADOW));
  MCGdiObj::GetGdiObj().SelectPen(dc, PS_SOLID, 1, ::GetSysColor(COLOR_BTNFACE));
  auto line = [&](int x0, int y0, int x1, int y1) {
    CPoint pts[2] = {{x0, y0}, {x1, y1}};
    VPtoLP(pts, 2);
    dc->MoveTo(pts[0]);
    dc->LineTo(pts[1]);
  };
  for (const RulerMark& m : RulerMarks(draw.left, draw.right)) {
    line(m.x, draw.top, m.x, draw.bottom);
    if (!m.label.IsEmpty()) {
      CPoint at(m.x, extent.top + m_nRulerHeight - 1);
      VPtoLP(&at, 1);
      dc->TextOut(at.x, at.y, m.label);
    }
  }
  line(draw.left, extent.bottom - 1, draw.right + 4, extent.bottom - 1);
  MCGdiObj::GetGdiObj().DeselectPen(dc);
  dc->RestoreDC(saved);
}

void CWaveScrollView::OnDraw(CDC* dc) {
  // The grid fills the whole background, so it has to come before the clips.
  DrawGrid(dc);
  for (int n = 1; n <= m_nTrackCount; ++n) {
    CWaveTrack* form = GetTrack(n);
    if (!form) continue;
    for (POSITION pos = form->GetWaveList().GetHeadPosition(); pos;) {
      auto* clip = static_cast<CSonoscope*>(form->GetWaveList().GetNext(pos));
      CRect r = clip->GetWaveRect(), hit;
      r.InflateRect(0, 0, 1, 0);  // a clip of no length still shows its edge
      if (hit.IntersectRect(&r, &m_rectDraw)) clip->OnDraw(dc, m_rectDraw);
    }
  }
}

// ---------------------------------------------------------------------------
// Play cursor and following.

void CWaveScrollView::DrawHighlightCursor(MCTime t) {
  if (!m_hWnd) return;
  CClientDC dc(this);
  OnPrepareDC(&dc);
  const CRect& e = GetExtent();
  CRect old(m_nCursorX, std::min(e.top, e.bottom), m_nCursorX + 1, std::max(e.top, e.bottom));
  if (t == MCTime::TimeNull()) {
    Refresh(&dc, old);
    return;
  }
  const int x = TIMEtoVP(t);
  // The timer fires far more often than the cursor changes pixel, so an unchanged column ends the
  // work here and avoids flicker.
  if (x == m_nCursorX) return;
  Refresh(&dc, old);
  MCGdiObj::GetGdiObj().SelectPen(&dc, PS_SOLID, 1, m_crHighlight);
  CPoint p[2] = {{x, old.top}, {x, old.bottom}};
  VPtoLP(p, 2);
  dc.MoveTo(p[0]);
  dc.LineTo(p[1]);
  MCGdiObj::GetGdiObj().DeselectPen(&dc);
  m_nCursorX = x;
}

// Can be called again while running: the timer is created once, and the colour and position are
// read afresh.
void CWaveScrollView::StartHighlighting() {
  m_crHighlight = (COLORREF)LoadIntPreference("Settings\\Color", "Highlight", 0x00FFFF);
  if (!m_nHighlightTimer) m_nHighlightTimer = SetTimer(kHighlightTimer, 10, nullptr);
  if (m_pSequence) m_highlightTime = m_pSequence->GetSharedLocation();
  DrawHighlightCursor(m_highlightTime);
}

void CWaveScrollView::StopHighlighting() {
  if (m_nHighlightTimer && m_hWnd) KillTimer(m_nHighlightTimer);
  m_nHighlightTimer = 0;
  // The erase needs the old column, so m_nCursorX is reset only after it.
  DrawHighlightCursor(MCTime::TimeNull());
  m_highlightTime = MCTime::TimeNull();
  m_nCursorX = 0;
}

void CWaveScrollView::StartFollowing() {
  if (!m_nFollowTimer) m_nFollowTimer = SetTimer(kFollowTimer, 400, nullptr);
  FollowScore();
}

void CWaveScrollView::StopFollowing() {
  if (m_nFollowTimer && m_hWnd) KillTimer(m_nFollowTimer);
  m_nFollowTimer = 0;
}

// Scrolls to the last time stored by OnUpdate. It does nothing when following is off, while the
// sequence reports state 0x40000, or before a time has arrived.
void CWaveScrollView::FollowScore() {
  if (!(m_bFlags & 1) || !m_pSequence || m_pSequence->TestState(0x40000)) return;
  if (m_followTime == MCTime::TimeNull()) return;
  ScrollTimeToVisible(m_followTime, 0);
}

// With toLeft set, the time goes to the left edge and the vertical position stays. Otherwise the
// view scrolls only when the time is out of sight, leaving it 10 pixels from the left. With 1000
// to 1800 visible, x = 1900 asks for a move of 890.
void CWaveScrollView::ScrollTimeToVisible(MCTime t, int toLeft) {
  const int x = TIMEtoVP(t);
  if (toLeft) {
    CPoint pos;
    GetScrollBarPos(pos, SB_BOTH);
    ScrollTo(CPoint(x, pos.y));
    return;
  }
  CRect visible = m_rectView;
  LPtoVP(&visible);
  if (x < visible.left || x > visible.right) ScrollBy(CPoint(x - (visible.left + 10), 0), TRUE);
}

void CWaveScrollView::OnTimer(UINT_PTR id) {
  if (id == kHighlightTimer) {
    if (IsWindowVisible() && m_pSequence) {
      m_highlightTime = m_pSequence->GetSharedLocation();
      DrawHighlightCursor(m_highlightTime);
    }
    return;
  }
  if (id == kFollowTimer) {
    FollowScore();
    return;
  }
  MCScrollView::OnTimer(id);
}

void CWaveScrollView::OnUpdate(CView*, LPARAM hint, CObject* object) {
  auto* state = reinterpret_cast<SCBase*>(object);
  const bool visible = m_pFrame && m_pFrame->m_hWnd && m_pFrame->IsWindowVisible();
  switch ((int)hint) {
    case 1303:
    case 3300:
    case 3301: StopHighlighting(); break;
    case 1500: SetInsertMode(FALSE); break;
    case 1502: SetInsertMode(TRUE); break;
    case 1600:
      // Clears just the two preference bits, so insert mode survives a change of settings.
      m_bFlags = (BYTE)((m_bFlags & ~3) | (LoadIntPreference("Settings", "FollowScore", 1) ? 1 : 0) |
                        (LoadIntPreference("Settings", "HighlightScore", 1) ? 2 : 0));
      break;
    case 1900:
      // This hint only records the time, even in a hidden window, whereas 1901 and 1910 also
      // scroll to it at once and need the window to be visible.
      if ((m_bFlags & 1) && state)
        if (auto* time = dynamic_cast<SCTime*>(state)) m_followTime = time->GetTime();
      break;
    case 1901:
    case 1910:
      if (visible && (m_bFlags & 1) && state)
        if (auto* time = dynamic_cast<SCTime*>(state)) {
          m_followTime = time->GetTime();
          FollowScore();
        }
      break;
    case 3302:
    case 3304:
      if (visible) {
        if (m_bFlags & 2) StartHighlighting();
        if (m_bFlags & 1) StartFollowing();
      }
      break;
    case 3308:
      if ((m_bFlags & 1) && visible && m_pSequence) {
        m_followTime = m_pSequence->GetSharedLocation();
        FollowScore();
      }
      break;
    case 3309:
      StopHighlighting();
      StopFollowing();
      break;
    default: break;
  }
}

// ---------------------------------------------------------------------------
// Selection.

CSonoscope* CWaveScrollView::GetSingleSelectedWave() {
  return m_selection.GetCount() == 1 ? static_cast<CSonoscope*>(m_selection.GetHead()) : nullptr;
}

// Expects view coordinates. Tracks are searched from the top and clips in list order, so where
// clips overlap the first in the list wins. The track argument is written only on a hit.
CSonoscope* CWaveScrollView::FindWave(CPoint pt, int* track) {
  for (int n = 1; n <= m_nTrackCount; ++n) {
    CWaveTrack* form = GetTrack(n);
    if (!form) continue;
    for (POSITION pos = form->GetWaveList().GetHeadPosition(); pos;) {
      auto* clip = static_cast<CSonoscope*>(form->GetWaveList().GetNext(pos));
      CRect r = clip->GetWaveRect();
      if (r.PtInRect(pt)) {
        if (track) *track = n;
        return clip;
      }
    }
  }
  return nullptr;
}

// Finds the first clip that starts later than the wave; null means append. With starts 0, 4 and 8,
// a wave at 4 goes before the 8, so equal starts keep the order in which they came.
POSITION CWaveScrollView::FindInsertPosition(ECWave* wave, CPtrList& list) {
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    POSITION at = pos;
    auto* clip = static_cast<CSonoscope*>(list.GetNext(pos));
    if (clip->GetWave() && wave && *clip->GetWave()->GetTime() > *wave->GetTime()) return at;
  }
  return nullptr;
}

// Sets one clip's state and, when exclusive, clears the others. A null clip with exclusive set
// deselects everything. The clip's own flag and its entry in m_selection are changed together,
// since drawing and clicks read the flag while edits walk the list.
void CWaveScrollView::SelectWave(CSonoscope* clip, int select, int exclusive, int notify) {
  auto invalidate = [&](CSonoscope* c) {
    if (!m_hWnd) return;
    CRect r = c->GetWaveRect();
    r.InflateRect(1, 1);
    VPtoLP(&r);
    SetNeedsDraw(TRUE);
    InvalidateRect(&r, FALSE);
  };
  if (clip) {
    clip->SetSelected(select);
    POSITION listed = m_selection.Find(clip);
    // The list is searched first so that a clip selected twice is entered once.
    if (select && !listed) {
      POSITION before = FindInsertPosition(clip->GetWave(), m_selection);
      if (before)
        m_selection.InsertBefore(before, clip);
      else
        m_selection.AddTail(clip);
    } else if (!select && listed) {
      m_selection.RemoveAt(listed);
    }
    invalidate(clip);
  }
  if (exclusive) {
    // Goes by the flags on all tracks rather than by the list, so a clip marked as selected is
    // cleared even if the list lacks it.
    for (int n = 1; n <= m_nTrackCount; ++n) {
      CWaveTrack* form = GetTrack(n);
      if (!form) continue;
      for (POSITION pos = form->GetWaveList().GetHeadPosition(); pos;) {
        auto* other = static_cast<CSonoscope*>(form->GetWaveList().GetNext(pos));
        if (other == clip || !other->IsSelected()) continue;
        other->SetSelected(0);
        invalidate(other);
      }
    }
    m_selection.RemoveAll();
    if (clip && select) m_selection.AddTail(clip);
  }
  UpdateStartStop();
  if (notify) UpdateSelection();
}

void CWaveScrollView::UpdateStartStop() {
  const bool seconds = !m_pBar || m_pBar->GetDisplayMode() == 1;
  MCTime start = MCTime::TimeMax(), stop = -MCTime::TimeMax();
  bool any = false;
  for (POSITION pos = m_selection.GetHeadPosition(); pos;) {
    auto* clip = static_cast<CSonoscope*>(m_selection.GetNext(pos));
    ECWave* wave = clip->GetWave();
    if (!wave) continue;
    MCTime s = *wave->GetTime();
    // The duration is added while the start is on the clock. Only the finished start and end are
    // then turned into the bar's format.
    ToClock(s);
    MCTime e = s;
    e += *wave->GetDuration();
    ModeFormat(s);
    ModeFormat(e);
    (void)seconds;
    if (!any || s < start) start = s;
    if (!any || e > stop) stop = e;
    any = true;
  }
  // An empty selection passes null times on, not the extreme values the search began with.
  if (!any) start = stop = MCTime::TimeNull();
  UpdateStartStop(start, stop);
}

void CWaveScrollView::UpdateStartStop(MCTime start, MCTime stop) {
  if (!m_pBar) return;
  // A typed time can apply to one clip only, so the fields are open just for a single selection.
  m_pBar->SetTimeEnabled(m_selection.GetCount() == 1);
  m_pBar->SetStartTime(start, TRUE);
  m_pBar->SetStopTime(stop, TRUE);
}

// Announces the selection to the rest of the program as a state: 1700 when it is empty, 1701 with
// the list of waves.
void CWaveScrollView::UpdateSelection() {
  if (!m_pPerf) return;
  SCSelection* state;
  if (m_selection.IsEmpty()) {
    state = new SCSelection(1700);
  } else {
    MCEventList waves;
    for (POSITION pos = m_selection.GetHeadPosition(); pos;)
      if (ECWave* w = static_cast<CSonoscope*>(m_selection.GetNext(pos))->GetWave()) waves.AddTail(w);
    state = new SCSelection(1701, &waves);
  }
  state->SetSynchronous(1);
  state->Apply(m_pPerf);
}

void CWaveScrollView::NotifyStatus(const CString& text) {
  // Status texts are dropped while more than four are counted, so a fast mouse cannot pile them
  // up.
  if (!m_pPerf || SCStatus::s_actionCount > 4) return;
  (new SCStatus(1800, text))->Apply(m_pPerf);
}

void CWaveScrollView::SetInsertMode(int on) {
  if (on) {
    m_bFlags |= 4;
    // A negative x means that no marker has been drawn yet; OnMouseMove tests for it before
    // erasing. Drags use the same field for their last point.
    m_ptLast = CPoint(-1, -1);
    if (m_hWnd) {
      SetNeedsDraw(TRUE);
      Invalidate(FALSE);
      UpdateWindow();
    }
  } else {
    m_bFlags &= ~4;
    if (m_hWnd) {
      CRect r(m_ptLast.x, m_ptLast.y, m_ptLast.x + 1, m_ptLast.y + m_nTrackHeight);
      r.InflateRect(1, 1);
      VPtoLP(&r);
      SetNeedsDraw(TRUE);
      InvalidateRect(&r, FALSE);
      UpdateWindow();
    }
  }
  UpdateCursor();
}

void CWaveScrollView::UpdateCursor() {
  if (!m_hWnd) return;
  // Quick scrolling has its own cursor in the base class, which takes precedence over the insert
  // cursor.
  if (m_bQuickScrollArmed || m_bQuickScrolling) {
    MCScrollView::UpdateCursor();
    return;
  }
  ::SetCursor(GetInsertMode() && m_hInsertCursor ? m_hInsertCursor : ::LoadCursor(nullptr, IDC_ARROW));
}

void CWaveScrollView::DrawInsertMarker(CPoint pt, int erase) {
  CRect r(pt.x, pt.y, pt.x + 1, pt.y + m_nTrackHeight);
  VPtoLP(&r);
  // Erasing repaints the strip at once through UpdateWindow. Were it left pending, the later
  // repaint could wipe out a marker drawn in the meantime.
  if (erase) {
    SetNeedsDraw(TRUE);
    InvalidateRect(&r, FALSE);
    UpdateWindow();
    return;
  }
  CClientDC dc(this);
  OnPrepareDC(&dc);
  CRect clip = m_rectView;
  dc.IntersectClipRect(&clip);
  MCGdiObj::GetGdiObj().SelectPen(&dc, PS_SOLID, 1, RGB(255, 0, 0));
  dc.MoveTo(r.left, r.top);
  dc.LineTo(r.left, r.bottom);
  MCGdiObj::GetGdiObj().DeselectPen(&dc);
}

// ---------------------------------------------------------------------------
// Mouse and keys.

namespace {

CPoint ToView(CWaveScrollView* view, CPoint pt) {
  CPoint p = pt;
  view->LPtoVP(&p, 1);
  return p;
}

}  // namespace

void CWaveScrollView::OnLButtonDown(UINT flags, CPoint pt) {
  SetFocus();
  const CPoint p = ToView(this, pt);
  // In insert mode a click places a wave at that row and time and never reaches selection or
  // dragging.
  if (GetInsertMode()) {
    if (m_pFrame) m_pFrame->InsertWave(VPtoTRACK(p.y), VPtoTIME(p.x));
    return;
  }
  int track = 0;
  CSonoscope* clip = FindWave(p, &track);
  if (!clip) {
    SelectWave(nullptr, FALSE, TRUE, TRUE);
    MCScrollView::OnLButtonDown(flags, pt);
    return;
  }
  const bool control = (flags & MK_CONTROL) != 0;
  const bool selected = clip->IsSelected() != 0;
  // A plain click on a clip that is already selected leaves the selection alone, so a group can be
  // dragged by any of its clips. With Control the clip is toggled, the others stay, and no drag
  // begins.
  if (!selected || control) {
    SelectWave(clip, !selected, !control, TRUE);
    if (control) {
      MCScrollView::OnLButtonDown(flags, pt);
      return;
    }
  }
  OnMouseDragBegin(flags, pt);
}

void CWaveScrollView::OnMouseDragBegin(UINT, CPoint& pt) {
  // The drag starts at once; moves shorter than the system's drag distance
  // are not taken (OnMouseDragContinue), so a plain click moves nothing.
  SetCapture();
  m_bDragging = 1;
  m_bCancelDrag = 0;
  m_ptPress = m_ptLast = ToView(this, pt);
}

void CWaveScrollView::OnMouseDragContinue(UINT, CPoint& pt) {
  const CPoint p = ToView(this, pt);
  // The threshold holds only until the first accepted move, while the last point still equals the
  // press point. With a drag distance of 4 and a press at 100, 102 is ignored and 110 is taken;
  // after that 111 counts too.
  if (std::abs(p.x - m_ptPress.x) < ::GetSystemMetrics(SM_CXDRAG) &&
      std::abs(p.y - m_ptPress.y) < ::GetSystemMetrics(SM_CYDRAG) && m_ptLast == m_ptPress)
    return;
  // The rectangles already include earlier moves, so only the step since the last point is added.
  const int dx = p.x - m_ptLast.x;
  const bool single = m_selection.GetCount() == 1;
  CRect dirty(0, 0, 0, 0);
  MCTime minStart = MCTime::TimeMax(), maxEnd = -MCTime::TimeMax();
  bool any = false;
  for (POSITION pos = m_selection.GetHeadPosition(); pos;) {
    auto* clip = static_cast<CSonoscope*>(m_selection.GetNext(pos));
    ECWave* wave = clip->GetWave();
    if (!wave) continue;
    CRect r = clip->GetWaveRect();
    MCTime start = VPtoTIME(r.left + dx);
    MCTime end = start;
    end += *wave->GetDuration();
    // A single clip follows the pointer from row to row. Several clips keep their own rows and
    // move in time only.
    const int track = single ? VPtoTRACK(p.y) : VPtoTRACK(r.top);
    if (!any || start < minStart) minStart = start;
    if (!any || end > maxEnd) maxEnd = end;
    any = true;
    CRect area = clip->UpdateWaveRect(start, end, track);
    dirty.UnionRect(&dirty, &area);
  }
  if (!any) minStart = maxEnd = MCTime::TimeNull();
  if (any) {
    ModeFormat(minStart);
    ModeFormat(maxEnd);
  }
  UpdateStartStop(minStart, maxEnd);
  dirty.InflateRect(2, 2);
  VPtoLP(&dirty);
  dirty.NormalizeRect();
  SetNeedsDraw(TRUE);
  InvalidateRect(&dirty, FALSE);
  UpdateWindow();
  m_ptLast = p;
}

void CWaveScrollView::OnMouseDragEnd(UINT, CPoint&) {
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  m_bDragging = 0;
  if (m_bCancelDrag) {
    // Escape: every clip goes back to its element's place.
    m_bCancelDrag = 0;
    // The waves have not been touched during the drag, so recomputing the rectangles from them is
    // enough to undo it.
    for (POSITION pos = m_selection.GetHeadPosition(); pos;)
      static_cast<CSonoscope*>(m_selection.GetNext(pos))->UpdateWaveRect(FALSE);
    UpdateStartStop();
    UpdateWindow();
    return;
  }
  // The step opens first: a row's track made for the move belongs to it.
  if (m_pPerf) MCCommandMgr::BeginUndo(m_pPerf, "Edit Wave");
  MCCommandList commands;
  for (POSITION pos = m_selection.GetHeadPosition(); pos;) {
    auto* clip = static_cast<CSonoscope*>(m_selection.GetNext(pos));
    ECWave* wave = clip->GetWave();
    if (!wave) continue;
    const CRect r = clip->GetWaveRect();
    const int track = VPtoTRACK(r.top);
    MCVoiceTrack* word = wave->GetVoiceTrack();
    // The word holds the voice in its low 4 bits and the track in the 11 bits above: 0x53 is voice
    // 3, track 5. A missing or converted word gives 2047, the largest value the field can hold,
    // which serves as "no track". The voice is kept when the track changes.
    const int old = word && !word->IsConverted() ? (word->GetValue() >> 4) & 0x7FF : 2047;
    if (track != old) {
      CWaveTrack* form = GetTrack(track);
      if (!form || !form->EnsureTrack()) continue;
      if (auto* edit = static_cast<CCEdit*>(commands.GetCommand(21, RUNTIME_CLASS(CCEdit))))
        if (CCEditItem* item = edit->EditEvent(wave))
          if (ECBase* copy = item->GetNewEvent()) copy->SetVoiceTrack(word ? (int)(word->GetValue() & 0xF) : 0, track);
    }
    MCTime time = VPtoTIME(r.left);
    // The start is compared and stored in score time, so the clock time from the pixel is
    // converted first.
    ToNormal(time);
    if (time != *wave->GetTime())
      if (auto* edit = static_cast<CCEditTime*>(commands.GetCommand(29, RUNTIME_CLASS(CCEditTime))))
        edit->EditTime(wave, &time);
  }
  if (!commands.IsEmpty() && m_pPerf) {
    // Edits for all clips are gathered in one list and applied together inside the open step, so
    // one undo takes back the whole drag.
    commands.SetSynchronous(1);
    commands.Apply(m_pPerf);
  }
  if (m_pPerf) MCCommandMgr::EndUndo(m_pPerf);
  if (!commands.IsEmpty() && m_pDoc) m_pDoc->SetModifiedFlag(TRUE);
  NotifyStatus(CString());
}

void CWaveScrollView::OnMouseMove(UINT flags, CPoint pt) {
  if (GetInsertMode() && !m_bQuickScrolling) {
    CPoint p = ToView(this, pt);
    // Snapping to the top of the row makes p change only with the column or the row, so moving up
    // and down within a row redraws nothing.
    p.y = TRACKtoVP(VPtoTRACK(p.y));
    if (p != m_ptLast) {
      if (m_ptLast.x >= 0) DrawInsertMarker(m_ptLast, 1);
      m_ptLast = p;
      DrawInsertMarker(p, 0);
      MCTime t = VPtoTIME(p.x);
      const bool seconds = !m_pBar || m_pBar->GetDisplayMode() == 1;
      if (!seconds) ToNormal(t);
      CString text;
      MCTimeEdit::FormatTimeString(text, t, seconds ? 4 : 2, FALSE, FALSE);
      NotifyStatus(text);
    }
  }
  MCScrollView::OnMouseMove(flags, pt);
}

void CWaveScrollView::OnLButtonDblClk(UINT flags, CPoint pt) {
  if (m_selection.IsEmpty()) {
    MCScrollView::OnLButtonDblClk(flags, pt);
    return;
  }
  ECWave* wave = static_cast<CSonoscope*>(m_selection.GetHead())->GetWave();
  if (!wave || wave->GetFileName().IsEmpty()) return;
  const CString file = wave->GetFileName();
  CWnd* main = AfxGetMainWnd();
  // ShellExecute returns a number disguised as a handle: above 32 means success, anything else is
  // an error code.
  const INT_PTR result =
      (INT_PTR)ShellExecute(main ? main->m_hWnd : nullptr, "open", file, nullptr, nullptr, SW_SHOWNORMAL);
  if (result > 32) return;
  // The shell opens existing wave files only; anything else is told.
  CString format, text;
  format.LoadString(IDS_WAVE_OPEN_REFUSED);
  text.Format(format, (const char*)file);
  AfxMessageBox(text, MB_ICONEXCLAMATION);
}

void CWaveScrollView::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  if (key == VK_ESCAPE && m_bDragging) {
    // Escape uses the normal end of the drag with the cancel flag set, so the capture is released
    // in one place.
    m_bCancelDrag = 1;
    CPoint none(0, 0);
    OnMouseDragEnd(0, none);
    return;
  }
  if (key == VK_DELETE) {
    OnEditDelete();
    return;
  }
  MCScrollView::OnKeyDown(key, repeat, flags);
}

void CWaveScrollView::OnEditDelete() {
  if (m_selection.IsEmpty() || !m_pPerf) return;
  auto* remove = new CCRemove;
  for (POSITION pos = m_selection.GetHeadPosition(); pos;)
    if (ECWave* w = static_cast<CSonoscope*>(m_selection.GetNext(pos))->GetWave()) remove->Remove(w);
  // The waves are collected beforehand; the undo step encloses the Apply that carries out the
  // removal.
  MCCommandMgr::BeginUndo(m_pPerf, "Delete Wave");
  remove->Apply(m_pPerf);
  MCCommandMgr::EndUndo(m_pPerf);
  if (m_pDoc) m_pDoc->SetModifiedFlag(TRUE);
}

void CWaveScrollView::OnUpdateEditDelete(CCmdUI* ui) { ui->Enable(!m_selection.IsEmpty()); }

void CWaveScrollView::OnEditSelectAll() {
  for (int n = 1; n <= m_nTrackCount; ++n)
    if (CWaveTrack* form = GetTrack(n))
      for (POSITION pos = form->GetWaveList().GetHeadPosition(); pos;)
        SelectWave(static_cast<CSonoscope*>(form->GetWaveList().GetNext(pos)), TRUE, FALSE, TRUE);
}

void CWaveScrollView::OnUpdateEditSelectAll(CCmdUI* ui) { ui->Enable(GetWaveCount(-1) > 0); }
