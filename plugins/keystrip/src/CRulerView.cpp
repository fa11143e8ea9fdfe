/*
 * Draws a horizontal time ruler with measure numbers, division ticks and four region markers, and
 * converts between view pixels and time for drawing, hit tests and the status text. RecalcScale
 * derives m_fScale and m_fOffset from the frame's length and zoom, and both conversions depend on
 * them, so it has to run before either gives a useful result. Update refreshes that scale first,
 * then copies the frame's region times into the markers and asks for a repaint. Mouse points go
 * the other way: they are turned into view coordinates through a prepared DC before any conversion
 * or hit test.
 */
#include "keystrip/CRulerView.h"

#include <algorithm>
#include <cmath>

#include "interface/controls/MCBitmap.h"
#include "interface/controls/MCGdiObj.h"
#include "interface/controls/MCTimeEdit.h"
#include "interface/registry/MCUtilities.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/states/Preferences.h"
#include "kernwood/states/SCBase.h"
#include "keystrip/DCprData.h"
#include "keystrip/KeystripIds.h"

IMPLEMENT_DYNCREATE(CRulerView, CKeystripPane)

BEGIN_MESSAGE_MAP(CRulerView, CKeystripPane)
ON_WM_ERASEBKGND()
ON_WM_MOUSEMOVE()
ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

namespace {
// v + 0.5 truncated towards zero.
int Round(double v) { return (int)(v + 0.5); }
}  // namespace

// ---------------------------------------------------------------------------
// Markers.

CImageList& CSeqMarker::Images(CDC* dc) {
  // Kept to the process's end: the window layer's image lists go before the
  // library's statics would.
  static CImageList& images = *new CImageList;
  // Built on the first call that brings a DC, which GetSectionBitmap needs. While no list exists,
  // each later call with a DC tries again.
  if (!images.m_hImageList && dc) {
    MCBitmap picture;
    SetResourceModule("PlugIns\\Keystrip.DLL");
    const int attached = picture.AttachResource("MARKERS", 0);
    ResetResourceModule();
    // The picture is 36 x 10, so one Add cuts it into four images of 9 x 10, indexed by marker
    // type. Magenta becomes the transparent mask.
    if (attached && !picture.IsEmpty() && images.Create(9, 10, ILC_COLOR24 | ILC_MASK, 4, 0)) {
      if (CBitmap* bitmap = picture.GetSectionBitmap(dc)) images.Add(bitmap, RGB(255, 0, 255));
    }
  }
  return images;
}

BOOL CSeqMarker::HitTest(CPoint pt) {
  const int x = m_pRuler->TimeToPixel(m_time);
  return pt.x >= x - 4 && pt.x < x + 5 && pt.y >= 0 && pt.y < 10;
}

BOOL CSeqMarker::Draw(CDC* dc) {
  if (m_time == MCTime::TimeNull()) return TRUE;
  // With the time at pixel 100, a start marker covers pixels 91 to 99 and an end marker 100 to
  // 108, so the two flags of a region never cover each other.
  int x = m_pRuler->TimeToPixel(m_time);
  // Starts end at their time, ends begin at it.
  if (m_nType == 0 || m_nType == 2) x -= 9;
  CPoint at(x, 0);
  m_pRuler->VPtoLP(&at, 1);
  CImageList& images = Images(dc);
  if (images.m_hImageList && m_nType < images.GetImageCount()) images.Draw(dc, m_nType, at, ILD_TRANSPARENT);
  return FALSE;
}

// ---------------------------------------------------------------------------
// The ruler.

CRulerView::CRulerView() {
  EnableImageRing(TRUE);
  // The index doubles as the marker's type: 0 play start, 1 play end, 2 record start, 3 record
  // end. Update's table of times and the images follow the same order. All stay hidden until
  // Update finds a region.
  for (int i = 0; i < 4; ++i) {
    m_markers[i] = new CSeqMarker(this, i);
    m_markers[i]->m_bVisible = FALSE;
  }
  LOGFONT lf{};
  LoadFontPreference(KEYSTRIP_SECTION, "RulerFont", "Arial", -10, 0, 0, 0, DEFAULT_CHARSET, lf);
  m_pFont = new CFont;
  // On failure the pointer goes back to null, which DrawMeasures takes to mean the DC's current
  // font.
  if (!m_pFont->CreateFontIndirect(&lf)) {
    delete m_pFont;
    m_pFont = nullptr;
  }
  EnableDragSelect(FALSE);
}

CRulerView::~CRulerView() {
  delete m_pFont;
  for (CMarker*& marker : m_markers) {
    delete marker;
    marker = nullptr;
  }
}

BOOL CRulerView::Create(LPCTSTR cls, LPCTSTR name, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                        CCreateContext* context) {
  return CKeystripPane::Create(cls, name, style, rect, parent, id, context);
}

void CRulerView::OnInitialUpdate() {
  CKeystripPane::OnInitialUpdate();
  RecalcScale();
}

void CRulerView::CalcRects(CRect& client) {
  // Only the room of a vertical bar, so that the ruler ends where the note
  // bars do; no bar is placed.
  client.right -= ::GetSystemMetrics(SM_CXVSCROLL);
}

void CRulerView::RecalcScale() {
  // Without a frame or with a zero zoom the previous scale stays, since the width below divides by
  // the zoom.
  if (!m_pFrame || m_pFrame->m_fZoomHoriz == 0.0f) return;
  // The zoom is ticks per pixel, so a larger value makes a shorter ruler: 9600 ticks at zoom 10
  // take 960 pixels, with the left margin added after that.
  const int width = Round(m_pFrame->m_fLength / m_pFrame->m_fZoomHoriz);
  SetViewSize(CSize(width + m_nLeftMargin, kHeight));
  SetScaleParams((float)m_nLeftMargin, (float)(width + m_nLeftMargin), 0.0f, m_pFrame->m_fLength, m_fScale, m_fOffset);
}

MCTime CRulerView::PixelToTime(int x) {
  CRect ext = GetExtent();
  ext.NormalizeRect();
  // Clamping keeps a point in the left margin, or beyond the ruler's end, at the nearest valid
  // time instead of a time before the start or past the length.
  x = std::max(x, (int)ext.left + m_nLeftMargin);
  x = std::min(x, (int)ext.right);
  MCTime time;
  time.SetTicks((LONG)Round((double)x * m_fScale + m_fOffset), MCTime::GlobalPPQ);
  return time;
}

int CRulerView::TimeToPixel(MCTime time) const {
  // A zero scale gives pixel 0 instead of a division by zero. Otherwise the result already
  // includes the left margin, which matters when two results are added.
  if (m_fScale == 0.0f) return 0;
  return Round(((double)time.GetTicks(MCTime::GlobalPPQ) - m_fOffset) / m_fScale);
}

void CRulerView::Update() {
  RecalcScale();
  if (m_pFrame) {
    const MCTime* times[4] = {&m_pFrame->m_playStart, &m_pFrame->m_playEnd, &m_pFrame->m_recordStart,
                              &m_pFrame->m_recordEnd};
    for (int i = 0; i < 4; ++i) m_markers[i]->m_time = *times[i];
    // A region shows when both ends are set and differ.
    for (int i = 0; i < 4; i += 2) {
      const MCTime& a = *times[i];
      const MCTime& b = *times[i + 1];
      const BOOL shown = !(a == MCTime::TimeNull()) && !(b == MCTime::TimeNull()) && !(a == b);
      m_markers[i]->m_bVisible = m_markers[i + 1]->m_bVisible = shown;
    }
  }
  SetNeedsDraw(TRUE);
  Invalidate(TRUE);
}

BOOL CRulerView::OnEraseBkgnd(CDC* dc) {
  CRect r;
  GetClientRect(&r);
  dc->FillSolidRect(&r, ::GetSysColor(COLOR_BTNSHADOW));
  return TRUE;
}

void CRulerView::OnPreDraw(CDC* dc) {
  CRect r = m_rectDraw;
  VPtoLP(&r);
  dc->FillSolidRect(&r, ::GetSysColor(COLOR_BTNSHADOW));
}

void CRulerView::OnDraw(CDC* dc) {
  MCGdiObj& gdi = MCGdiObj::GetGdiObj();
  gdi.SelectSolidBrush(dc, ::GetSysColor(COLOR_BTNSHADOW));
  gdi.SelectPen(dc, PS_SOLID, 1, ::GetSysColor(COLOR_WINDOW));
  dc->SetTextAlign(TA_CENTER | TA_BASELINE);
  dc->SetTextColor(::GetSysColor(COLOR_WINDOW));
  dc->SetBkColor(::GetSysColor(COLOR_BTNSHADOW));
  DrawMeasures(dc);
  gdi.DeselectPen(dc);
  gdi.DeselectBrush(dc);
  // Markers come last so that they lie over the ticks and numbers.
  for (CMarker* marker : m_markers)
    if (marker->m_bVisible) marker->Draw(dc);
}

void CRulerView::DrawMeasures(CDC* dc) {
  if (!m_pFrame || m_pFrame->m_fZoomHoriz <= 0.0f) return;
  auto& measures = m_pFrame->m_measures;
  if (measures.IsEmpty()) return;
  // Measures a little outside the part being painted too: their numbers
  // reach into it.
  CRect area = GetDrawArea(kLabelReach);
  if (area.IsRectEmpty()) area = m_rectDraw;
  const MCTime t0 = PixelToTime(area.left), t1 = PixelToTime(area.right);
  // The measure that holds t0: the one before the first that starts later.
  POSITION first = nullptr;
  // Here first trails the scan by one entry: with measures at 0, 1920 and 3840 and t0 at 2000, the
  // scan stops at 3840 and first stays at 1920. If even the head starts after t0, the head is
  // taken. A measure without a time never stops the scan.
  for (POSITION pos = measures.GetHeadPosition(); pos;) {
    POSITION here = pos;
    ECBase* m = measures.GetNext(pos);
    if (m->GetTime() && t0 < *m->GetTime()) {
      if (!first) first = here;
      break;
    }
    first = here;
  }
  if (!first) first = measures.GetHeadPosition();
  CFont* oldFont = m_pFont ? dc->SelectObject(m_pFont) : nullptr;
  // Pixels per quarter note, at least 1. The narrower a quarter gets, the fewer measures are
  // labelled: at 3 pixels step is 4, so measures 1, 5 and 9 get numbers.
  const int ppq = std::max(1, Round((double)MCTime::GlobalPPQ / m_pFrame->m_fZoomHoriz));
  const int step = ppq <= 2 ? 8 : ppq <= 4 ? 4 : ppq <= 8 ? 2 : 1;
  ECBase* head = measures.GetAt(first);
  MCTime firstTime = head->GetTime() ? *head->GetTime() : MCTime(0.0f);
  // The conductor is asked only for the first number; the loop counts on from there, so it must
  // advance number for skipped measures too.
  int number = m_pFrame->m_pConductor ? m_pFrame->m_pConductor->GetMeasureNumberAtTime(firstTime) : 1;
  bool reachedEnd = true;
  for (POSITION pos = first; pos; ++number) {
    ECBase* m = measures.GetNext(pos);
    const MCTime start = m->GetTime() ? *m->GetTime() : MCTime(0.0f);
    // With every measure labelled all tick levels are allowed (-1); with measures skipped only
    // level 0 ticks remain.
    if ((number - 1) % step == 0) DrawMeasure(dc, start, number, step == 1 ? -1 : 0);
    // Tested after drawing, so the first measure beyond the area is still drawn and its centred
    // number can reach back into view.
    if (t1 < start) {
      reachedEnd = pos == nullptr;
      break;
    }
  }
  if (oldFont) dc->SelectObject(oldFont);
  // The closing line belongs after the last measure, so it is drawn only when the loop got as far
  // as that measure.
  if (reachedEnd && m_pFrame->m_pConductor) {
    const int x = TimeToPixel(m_pFrame->m_pConductor->GetMaxMeasureEndTime());
    CPoint p[2] = {{x, area.top}, {x, area.bottom}};
    VPtoLP(p, 2);
    MCGdiObj::GetGdiObj().SelectPen(dc, PS_SOLID, 2, ::GetSysColor(COLOR_WINDOW));
    dc->MoveTo(p[0]);
    dc->LineTo(p[1]);
    MCGdiObj::GetGdiObj().DeselectPen(dc);
  }
}

void CRulerView::DrawMeasure(CDC* dc, MCTime start, int number, int levelLimit) {
  const int x = TimeToPixel(start);
  CString label;
  label.Format("%d", number);
  CPoint at(x, 18);
  VPtoLP(&at, 1);
  dc->TextOut(at.x, at.y, label);
  if (!m_pFrame || !m_pFrame->m_pConductor) return;
  ECMeter* meter = m_pFrame->m_pConductor->GetMeterAtTime(start);
  if (!meter) return;
  // Holds the meter while its marks are walked. Every path from here must reach Unref(1), so leave
  // the loop with break or continue, not return.
  meter->Ref();
  if (DCprMeter* data = DCprMeter::Of(meter)) {
    auto& marks = data->GetDivMarks();
    for (POSITION pos = marks.GetHeadPosition(); pos;) {
      MCDivMark* mark = marks.GetNext(pos);
      // The last mark is the measure's end: the next measure ticks it.
      if (!pos) break;
      if (levelLimit != -1 && mark->m_nLevel > levelLimit) continue;
      // DCprMeter builds levels up to 6, but those above 3 get no tick.
      if (mark->m_nLevel > 3) continue;
      const int length = mark->m_nLevel == 0 ? 10 : mark->m_nLevel == 1 ? 7 : 4;
      MCTime offset;
      offset.SetTicks((LONG)mark->m_nTick, MCTime::GlobalPPQ);
      // Both terms include the left margin, so one is taken off: with margin 20, a measure at 220
      // and a mark 48 pixels into it, 68 + 220 - 20 gives 268.
      const int mx = TimeToPixel(offset) + x - m_nLeftMargin;
      CPoint p[2] = {{mx, 0}, {mx, length}};
      VPtoLP(p, 2);
      dc->MoveTo(p[0]);
      dc->LineTo(p[1]);
    }
  }
  meter->Unref(1);
}

CString CRulerView::TimeStatus(int x) {
  MCTime time = PixelToTime(x);
  CString text;
  MCTimeEdit::FormatTimeString(text, time, m_pFrame ? m_pFrame->m_nTimeFormat : 1, 0, 0);
  return text;
}

void CRulerView::ShowTimeStatus(int x) {
  if (!m_pFrame || !m_pFrame->m_pPerf) return;
  (new SCStatus(1800, TimeStatus(x)))->Apply(m_pFrame->m_pPerf);
}

void CRulerView::OnMouseMove(UINT flags, CPoint pt) {
  // A copy is converted because the base handler needs the point in its original client
  // coordinates.
  CPoint at = pt;
  CClientDC dc(this);
  OnPrepareDC(&dc);
  DPtoVP(&dc, &at, 1);
  ShowTimeStatus(at.x);
  MCScrollView::OnMouseMove(flags, pt);
}

HMENU CRulerView::MakeGridMenu() const {
  HMENU menu = ::LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(IDR_GRID_MENU));
  if (!menu) return nullptr;
  // RemoveMenu detaches the popup first, because DestroyMenu would destroy an attached submenu
  // along with its parent. The caller owns the returned popup and must destroy it.
  HMENU popup = ::GetSubMenu(menu, 0);
  ::RemoveMenu(menu, 0, MF_BYPOSITION);
  ::DestroyMenu(menu);
  if (!popup) return nullptr;
  // Clamped so that the checked item stays inside the four grid commands.
  const int mode = m_pFrame ? std::clamp(m_pFrame->m_nGridMode, 0, 3) : 0;
  ::CheckMenuRadioItem(popup, ID_GRID_FIRST, ID_GRID_FIRST + 3, ID_GRID_FIRST + mode, MF_BYCOMMAND);
  return popup;
}

void CRulerView::OnContextMenu(CWnd* wnd, CPoint pt) {
  CPoint at = pt;
  ScreenToClient(&at);
  {
    // The block releases the DC before a menu opens, as TrackPopupMenu does not return until the
    // menu closes. Markers are hit-tested in view coordinates, while menus take pt, still in
    // screen coordinates.
    CClientDC dc(this);
    OnPrepareDC(&dc);
    DPtoVP(&dc, &at, 1);
  }
  for (CMarker* marker : m_markers)
    if (marker->HitTest(at) && marker->OnContextMenu(wnd, pt)) return;
  HMENU popup = MakeGridMenu();
  if (!popup) return;
  ::TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, pt.x, pt.y, 0,
                   m_pFrame ? m_pFrame->m_hWnd : GetParentFrame()->m_hWnd, nullptr);
  ::DestroyMenu(popup);
}
