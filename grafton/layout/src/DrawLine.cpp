#include "grafton/DrawLine.h"

#include "grafton/MCGeometry.h"
#include "grafton/MCMusicFont.h"
#include "interface/controls/MCGdiObj.h"
#include "platform/mapping.h"

int DrawLine::m_bPrintPreview = 0;

namespace {

// Converted to device units and back through the attribute context.
void SnapAll(CDC* dc, POINT* points, int count) { ::PfSnapToDevice(dc->m_hAttribDC, points, count); }

// Whether the context draws where it measures. A point snapped there lands
// on the device pixel it had: only a preview, drawn on a screen but
// measured on its printer, needs its points snapped before they are drawn.
bool DrawsWhereItMeasures(const CDC* dc) { return !dc->m_hAttribDC || dc->m_hAttribDC == dc->m_hDC; }

void PolyBezierPath(CDC* dc, const Buffer<CPoint, 4>& a, const Buffer<CPoint, 4>& b) {
  dc->MoveTo(a[0]);
  POINT rest[3] = {a[1], a[2], a[3]};
  dc->PolyBezierTo(rest, 3);
  dc->LineTo(b[0]);
  POINT back[3] = {b[1], b[2], b[3]};
  dc->PolyBezierTo(back, 3);
  dc->CloseFigure();
}

}  // namespace

DrawLine::~DrawLine() = default;

int DrawLine::UsePath(CDC* dc, int width) {
  HDC h = m_bPrintPreview ? dc->m_hDC : dc->m_hAttribDC;
  SIZE window{0, 0}, viewport{0, 0};
  PfGetMapping(h, nullptr, nullptr, &window, &viewport);
  if (window.cx == 0) return 0;
  return (long long)width * viewport.cx / window.cx > 1 ? 1 : 0;
}

void DrawLine::Band(CDC* dc, CPoint from, CPoint to, int w, int alignment, bool snap, POINT* band) {
  // The outline: four corners and back to the first.
  CPoint p = from, q = to;
  if (p.x == q.x) {
    if (alignment == 0) {
      p.x -= w / 2;
      q.x -= w / 2;
    } else if (alignment == 2) {
      w = -w;
    }
    POINT s[4] = {p, q, {p.x + w, p.y}, {q.x + w, q.y}};
    if (snap) SnapAll(dc, s, 4);
    band[0] = s[2];
    band[1] = s[3];
    band[2] = POINT{s[0].x, s[1].y};
    band[3] = s[0];
  } else if (p.y == q.y) {
    const int raise = alignment == 0 ? w / 2 : alignment == 2 ? w : 0;
    p.y += raise;
    q.y += raise;
    POINT s[3] = {p, q, {q.x, q.y - w}};
    if (snap) SnapAll(dc, s, 3);
    band[0] = s[0];
    band[1] = s[1];
    band[2] = s[2];
    band[3] = POINT{s[0].x, s[2].y};
  } else {
    p.y += w / 2;
    q.y += w / 2;
    POINT s[4] = {p, q, {q.x, q.y - w}, {p.x, p.y - w}};
    if (snap) SnapAll(dc, s, 4);
    for (int i = 0; i < 4; ++i) band[i] = s[i];
  }
  band[4] = band[0];
}

void DrawLine::LeavePenAt(CDC* dc, POINT at, bool snap) {
  // Where drawing the outline point by point would leave the pen: at its
  // first corner, snapped.
  if (!snap) SnapAll(dc, &at, 1);
  dc->MoveTo(at);
}

void DrawLine::Draw(CDC* dc, CPoint from, CPoint to, int width, COLORREF color, int alignment, int) {
  MCGdiObj& gdi = MCGdiObj::GetGdiObj();
  const int w = width == 0 ? 1 : width;
  if (!UsePath(dc, w)) {
    gdi.SelectPen(dc, PS_SOLID, 1, color);
    POINT ends[2] = {from, to};
    SnapAll(dc, ends, 2);
    dc->MoveTo(ends[0]);
    dc->LineTo(ends[1]);
    gdi.DeselectPen(dc);
    return;
  }
  // A band is filled, never stroked: the pen plays no part in it.
  gdi.SelectSolidBrush(dc, color);
  const bool snap = !DrawsWhereItMeasures(dc);
  POINT band[5];
  Band(dc, from, to, w, alignment, snap, band);
  ::PfFillPolylinePath(dc->m_hDC, band, 5);
  LeavePenAt(dc, band[4], snap);
  gdi.DeselectBrush(dc);
}

void DrawLine::DrawAcross(CDC* dc, int left, int right, const int* ys, int count, int width, COLORREF color,
                          int alignment) {
  if (count < 1) return;
  MCGdiObj& gdi = MCGdiObj::GetGdiObj();
  const int w = width == 0 ? 1 : width;
  if (!UsePath(dc, w)) {
    // A line drawn with the pen starts at the pen: each is drawn as alone.
    for (int i = 0; i < count; ++i) Draw(dc, CPoint(left, ys[i]), CPoint(right, ys[i]), width, color, alignment, 0);
    return;
  }
  // The same steps as one Draw for each line. A filled band neither reads
  // nor moves the pen and leaves no path open, so only the last line's pen
  // move is seen; the brush, the context and the width are those of every
  // line, so it is selected and the width tested once.
  gdi.SelectSolidBrush(dc, color);
  const bool snap = !DrawsWhereItMeasures(dc);
  POINT band[5];
  for (int i = 0; i < count; ++i) {
    Band(dc, CPoint(left, ys[i]), CPoint(right, ys[i]), w, alignment, snap, band);
    ::PfFillPolylinePath(dc->m_hDC, band, 5);
  }
  LeavePenAt(dc, band[4], snap);
  gdi.DeselectBrush(dc);
}

void DrawLine::Draw(CDC* dc, const POINT* points, int count, int width, int, COLORREF color) {
  if (!points || count < 1) return;
  MCGdiObj& gdi = MCGdiObj::GetGdiObj();
  if (width < 2) {
    gdi.SelectSolidBrush(dc, color);
    gdi.SelectPen(dc, PS_SOLID, 1, color);
    dc->MoveTo(points[0]);
    for (int i = 1; i < count; ++i) dc->LineTo(points[i]);
    gdi.DeselectPen(dc);
    gdi.DeselectBrush(dc);
    return;
  }
  LOGBRUSH brush{BS_SOLID, color, 0};
  CPen pen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT, width, &brush);
  CPen* previous = dc->SelectObject(&pen);
  dc->BeginPath();
  dc->Polyline(points, count);
  dc->EndPath();
  dc->StrokePath();
  dc->SelectObject(previous);
  pen.DeleteObject();
}

// ---------------------------------------------------------------------------
// MCCurve

MCCurve::~MCCurve() = default;

void MCCurve::CalculateSimpleBezierCurve(CPoint start, CPoint end, int height, Buffer<CPoint, 4>& curve) {
  const double k = 0.2676999866962433;
  const int h = (int)(height * (1 + k) + 0.5);
  if (start.y == end.y) {
    const int d = (end.x - start.x) / 2;
    const int f = (int)(d * k + 0.5);
    curve[0] = start;
    curve[1] = CPoint(start.x + f, start.y + h);
    curve[2] = CPoint(end.x - f, end.y + h);
    curve[3] = end;
    return;
  }
  const int length = LineLength(start.x, start.y, end.x, end.y);
  const double slope = LineSlope(start.x, start.y, end.x, end.y);
  const int g = (int)((length / 2) * k + 0.5);
  const POINT flat[4] = {{0, 0}, {g, h}, {length - g, h}, {length, 0}};
  POINT turned[4];
  RotatePoints(slope, flat, turned, 4);
  for (int i = 0; i < 4; ++i) curve[i] = CPoint(turned[i].x + start.x, turned[i].y + start.y);
}

void MCCurve::CalculateFillCurve(const Buffer<CPoint, 4>& curve, int thickness, Buffer<CPoint, 4>& fill) {
  const double slope = LineSlope(curve[0].x, curve[0].y, curve[3].x, curve[3].y);
  POINT pts[4] = {curve[0], curve[1], curve[2], curve[3]};
  POINT flat[4];
  RotatePoints(-slope, pts, flat, 4);
  flat[1].y += thickness;
  flat[2].y += thickness;
  RotatePoints(slope, flat, pts, 4);
  pts[0] = curve[0];
  pts[3] = curve[3];
  for (int i = 0; i < 4; ++i) fill[i] = pts[3 - i];
}

void MCCurve::DrawBezierCurve(CDC* dc, CPoint origin, Buffer<CPoint, 4>& curve, int thickness, COLORREF color,
                              BYTE dotted) {
  MCGdiObj& gdi = MCGdiObj::GetGdiObj();
  if (dotted) {
    for (int i = 0; i < 4; ++i) curve[i] += origin;
    gdi.SelectPen(dc, PS_DOT, 1, color);
    dc->BeginPath();
    dc->MoveTo(curve[0]);
    POINT rest[3] = {curve[1], curve[2], curve[3]};
    dc->PolyBezierTo(rest, 3);
    dc->EndPath();
    dc->StrokePath();
    gdi.DeselectPen(dc);
    return;
  }
  Buffer<CPoint, 4> fill;
  CalculateFillCurve(curve, thickness, fill);
  for (int i = 0; i < 4; ++i) {
    curve[i] += origin;
    fill[i] += origin;
  }
  gdi.SelectSolidBrush(dc, color);
  gdi.SelectPen(dc, PS_SOLID, 1, color);
  dc->BeginPath();
  PolyBezierPath(dc, curve, fill);
  dc->EndPath();
  dc->StrokePath();
  dc->BeginPath();
  PolyBezierPath(dc, curve, fill);
  dc->EndPath();
  dc->FillPath();
  gdi.DeselectPen(dc);
  gdi.DeselectBrush(dc);
}

int MCCurve::HitTestCurve(CDC* dc, Buffer<CPoint, 4>& curve, CPoint point) {
  return HitTest(dc, curve, &point, nullptr);
}

int MCCurve::HitTestCurve(CDC* dc, Buffer<CPoint, 4>& curve, CRect* rect) { return HitTest(dc, curve, nullptr, rect); }

int MCCurve::HitTest(CDC* dc, Buffer<CPoint, 4>& curve, const CPoint* point, const CRect* rect) {
  if (!dc || (!point && !rect)) return 0;
  const int saved = dc->SaveDC();
  if (saved == 0) return 0;
  dc->SetMapMode(MM_TEXT);
  dc->SetViewportOrg(0, 0);
  const int half = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3) / 2;
  Buffer<CPoint, 4> fill;
  CalculateFillCurve(curve, 1, fill);
  for (int i = 1; i <= 2; ++i) {
    CPoint& f = fill[i];
    CPoint& c = curve[3 - i];
    if (f.y > c.y) {
      f.y += half;
      c.y -= half;
    } else {
      c.y += half;
      f.y -= half;
    }
  }
  dc->BeginPath();
  PolyBezierPath(dc, curve, fill);
  dc->EndPath();
  int hit = 0;
  CRgn region;
  if (region.Attach(::PathToRegion(dc->m_hDC))) {
    hit = point ? region.PtInRegion(*point) : region.RectInRegion(rect);
    region.DeleteObject();
  }
  dc->RestoreDC(saved);
  return hit ? 1 : 0;
}
