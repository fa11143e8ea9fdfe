// Lines, shapes and fills; regions, clipping and paths; system colours and
// 3-D edges.
#include <QPolygon>

#include <atomic>
#include <mutex>

#include "gdi_internal.h"
#include "platform/graphics_qt.h"

namespace pfgdi {
namespace {
// On a dense image a pen of one unit strokes along the middle of its units,
// where one pixel per unit strokes the pixels themselves.
struct UnitStroke {
  explicit UnitStroke(Dc* d) : dc(d), on(d->scale != 1.0 && d->a.pen && !d->a.pen->Geometric()) {
    if (on) dc->painter.translate(0.5, 0.5);
  }
  ~UnitStroke() {
    if (on) dc->painter.translate(-0.5, -0.5);
  }
  Dc* dc;
  bool on;
};

// On a dense image a solid line of one unit across or down covers the pixels
// of its units, as a fill of them does (the painter's stroke along their
// middles leaves out the first pixel where a unit is more than one): from
// the lower end up to the higher one left out, whichever way it is drawn.
// Needs the painter begun and its pen applied.
bool UnitLine(Dc* dc, POINT p1, POINT p2) {
  const Pen* pen = dc->a.pen;
  if (dc->scale == 1.0 || !dc->image || dc->monoTarget || dc->penNull || !pen || pen->Geometric() ||
      pen->Style() != PS_SOLID || dc->a.rop2 != R2_COPYPEN)
    return false;
  const bool across = p1.y == p2.y;
  if (across == (p1.x == p2.x)) return false;  // a point, or slanted
  const int a = across ? p1.x : p1.y, b = across ? p2.x : p2.y;
  const int low = std::min(a, b), high = std::max(a, b);
  dc->painter.fillRect(across ? QRect(low, p1.y, high - low, 1) : QRect(p1.x, low, 1, high - low), dc->qpen.brush());
  return true;
}
}  // namespace
}  // namespace pfgdi

namespace pfgdi {

int RegionType(const QRegion& r) {
  if (r.isEmpty()) return NULLREGION;
  return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

namespace {

// PS_INSIDEFRAME: wide frames of shapes stay inside the bounding box.
QRect InsideFrame(Dc* dc, const QRect& d) {
  if (!dc->a.pen || dc->a.pen->Style() != PS_INSIDEFRAME || dc->penNull) return d;
  int w = dc->qpen.width();
  if (w <= 1) return d;
  int in = w / 2;
  return d.adjusted(in, in, -in, -in);
}

// The line a shape's outline follows: through the outer pixels for one-pixel
// pens, along the box's edges for wide ones.
QRectF Outline(const Dc* dc, const QRect& d) {
  if (dc->qpen.width() > 1) return QRectF(d);
  return QRectF(d.x(), d.y(), d.width() - 1, d.height() - 1);
}

// A DC ready to stroke with its pen, or with withPen false only to fill
// with its brush.
Dc* Ready(Dc* dc, bool withPen = true, bool keepText = false) {
  if (!dc || !dc->Begin(keepText)) return nullptr;
  if (dc->dirtyBrush) dc->ApplyBrush();
  if (!withPen) return dc;
  if (dc->fillHeld) {
    dc->painter.setBrush(Qt::NoBrush);
    dc->fillHeld = false;
  }
  if (dc->dirtyPen) dc->ApplyPen();
  return dc;
}
Dc* Ready(HDC hdc, bool withPen = true, bool keepText = false) { return Ready(GetDc(hdc), withPen, keepText); }

// Fills with a brush (the DC's when b is null): hatches and monochrome
// patterns get the background colour under them in OPAQUE mode. With hold,
// the painter keeps the brush for the fills that follow (see fillHeld).
template <class F>
void Fill(Dc* dc, const Brush* b, F shape, bool hold = false) {
  bool isNull = false;
  QBrush q = b ? MakeQBrush(dc, b, &isNull) : dc->qbrush;
  if (!b) isNull = dc->brushNull;
  if (isNull) return;
  const Brush* src = b ? b : dc->a.brush;
  Painter& p = dc->painter;
  p.setPen(Qt::NoPen);
  dc->dirtyPen = true;
  if (src && src->style == BS_HATCHED && dc->a.bkMode == OPAQUE) {
    p.setBrush(QBrush(dc->Color(dc->a.bk)));
    shape();
    hold = false;
  }
  p.setBrush(q);
  shape();
  dc->fillHeld = hold;
  if (!hold) p.setBrush(Qt::NoBrush);
}

// A one-pixel solid or dotted line across or down an image in its own
// pixels, copied over what is there, is written pixel by pixel without a
// painter, with the pixels the painter gives it: from the lower end up to
// the higher one left out, whichever way it is drawn; dots of three pixels
// on and three off from the first pixel drawn (the one next to the far end
// when drawn back), the gaps in the background colour when opaque. A line
// reaching past the clip's bounds is left to the painter.
bool PixelLine(Dc* dc, POINT p1, POINT p2) {
  const Pen* pen = dc->a.pen;
  if (!dc->image || dc->scale != 1.0 || dc->monoTarget || !pen || pen->Geometric() || dc->a.rop2 != R2_COPYPEN)
    return false;
  const int style = pen->Style();
  if (style != PS_SOLID && style != PS_DOT) return false;
  const bool across = p1.y == p2.y;
  if (across == (p1.x == p2.x)) return false;  // a point, or slanted
  QImage& img = *dc->image;
  const QImage::Format f = img.format();
  if (img.isNull() ||
      (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied))
    return false;
  const int a = across ? p1.x : p1.y, b = across ? p2.x : p2.y;
  const int low = std::min(a, b), high = std::max(a, b);
  const QRect line = across ? QRect(low, p1.y, high - low, 1) : QRect(p1.x, low, 1, high - low);
  const QRect image = QRect(QPoint(0, 0), img.size()).translated(-dc->origin);
  QRect clipRect;
  const bool oneRect = dc->ClipRect(&clipRect);
  QRegion clip;
  if (!oneRect) clip = dc->EffectiveClip();
  if (dc->HasAnyClip() && !((oneRect ? clipRect : clip.boundingRect()) & image).contains(line)) return false;
  if (!dc->HasAnyClip() && !image.contains(line)) return false;
  if (dc->a.bitmap && dc->a.bitmap->dibSection && !dc->a.bitmap->imageDrawn) dc->a.bitmap->SyncFromBits();
  if (dc->dirtyClip) dc->clipBox = (oneRect ? clipRect : clip.boundingRect()) & QRect(QPoint(0, 0), dc->size);
  const QRgb color = dc->Color(pen->dcPen ? dc->a.dcPen : pen->color).rgb() | 0xFF000000u;
  const bool dotted = style == PS_DOT, opaque = dotted && dc->a.bkMode == OPAQUE;
  const QRgb gap = dc->Color(dc->a.bk).rgb() | 0xFF000000u;
  const int first = a < b ? a : a - 1;  // where the dots begin
  uchar* const bits = img.bits();
  const qsizetype stride = img.bytesPerLine();
  const int ox = dc->origin.x(), oy = dc->origin.y();
  auto put = [&](const QRect& r) {
    for (int y = r.top(); y <= r.bottom(); ++y) {
      QRgb* d = reinterpret_cast<QRgb*>(bits + (y + oy) * stride) + ox;
      for (int x = r.left(); x <= r.right(); ++x) {
        if (!dotted) {
          d[x] = color;
          continue;
        }
        const bool on = std::abs((across ? x : y) - first) % 6 < 3;
        if (on || opaque) d[x] = on ? color : gap;
      }
    }
  };
  if (!dc->HasAnyClip())
    put(line);
  else if (oneRect)
    put(line & clipRect);
  else
    for (const QRect& r : clip.intersected(QRegion(line))) put(r);
  return true;
}

QPolygon DevPolygon(Dc* dc, const POINT* pts, int n) {
  QPolygon poly(n);
  for (int i = 0; i < n; ++i) poly[i] = dc->ToDevQ(pts[i].x, pts[i].y);
  return poly;
}

void RecordRect(Dc* dc, const QRect& r) { dc->path.addRect(QRectF(r)); }

}  // namespace

Brush* BrushOf(HBRUSH h) {
  uintptr_t v = (uintptr_t)h;
  if (v >= 1 && v <= COLOR_INFOBK + 1) return Get<Brush>(GetSysColorBrush((int)v - 1), kBrush);
  return Get<Brush>(h, kBrush);
}

}  // namespace pfgdi

using namespace pfgdi;

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old) {
  Dc* dc = GetDc(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->a.cp;
  dc->a.cp = POINT{x, y};
  if (dc->inPath) dc->path.moveTo(dc->ToDevQ(x, y));
  return TRUE;
}

BOOL GetCurrentPositionEx(HDC hdc, LPPOINT pos) {
  Dc* dc = GetDc(hdc);
  if (!dc || !pos) return FALSE;
  *pos = dc->a.cp;
  return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
  Dc* dc = GetDc(hdc);
  if (!dc) return FALSE;
  if (dc->inPath) {
    if (dc->path.elementCount() == 0) dc->path.moveTo(dc->ToDevQ(dc->a.cp.x, dc->a.cp.y));
    dc->path.lineTo(dc->ToDevQ(x, y));
    dc->a.cp = POINT{x, y};
    return TRUE;
  }
  POINT p1 = dc->ToDev(dc->a.cp.x, dc->a.cp.y), p2 = dc->ToDev(x, y);
  if (PixelLine(dc, p1, p2)) {
    dc->a.cp = POINT{x, y};
    dc->Touch(
        QRect(QPoint(std::min(p1.x, p2.x), std::min(p1.y, p2.y)), QPoint(std::max(p1.x, p2.x), std::max(p1.y, p2.y))));
    return TRUE;
  }
  if (!Ready(hdc)) return FALSE;
  dc->a.cp = POINT{x, y};
  if (!dc->penNull) {
    if (!UnitLine(dc, p1, p2)) {
      UnitStroke stroke(dc);
      dc->painter.drawLine(p1.x, p1.y, p2.x, p2.y);
    }
    if (dc->boundsOn)
      dc->Touch(QRect(QPoint(std::min(p1.x, p2.x), std::min(p1.y, p2.y)),
                      QPoint(std::max(p1.x, p2.x), std::max(p1.y, p2.y))));
  }
  return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* pts, int n) {
  Dc* dc = GetDc(hdc);
  if (!dc || !pts || n < 2) return FALSE;
  QPolygon poly = DevPolygon(dc, pts, n);
  if (dc->inPath) {
    dc->path.moveTo(poly[0]);
    for (int i = 1; i < n; ++i) dc->path.lineTo(poly[i]);
    return TRUE;
  }
  if (!Ready(hdc)) return FALSE;
  if (!dc->penNull) {
    UnitStroke stroke(dc);
    dc->painter.drawPolyline(poly);
    dc->Touch(poly.boundingRect());
  }
  return TRUE;
}

BOOL PolylineTo(HDC hdc, const POINT* pts, int n) {
  Dc* dc = GetDc(hdc);
  if (!dc || !pts || n < 1) return FALSE;
  for (int i = 0; i < n; ++i)
    if (!LineTo(hdc, pts[i].x, pts[i].y)) return FALSE;
  return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* pts, int n) {
  Dc* dc = GetDc(hdc);
  if (!dc || !pts || n < 2) return FALSE;
  QPolygon poly = DevPolygon(dc, pts, n);
  if (dc->inPath) {
    dc->path.addPolygon(QPolygonF(poly));
    dc->path.closeSubpath();
    return TRUE;
  }
  if (!Ready(hdc)) return FALSE;
  Qt::FillRule rule = dc->a.polyFill == WINDING ? Qt::WindingFill : Qt::OddEvenFill;
  Fill(dc, nullptr, [&] { dc->painter.drawPolygon(poly, rule); });
  if (!dc->penNull) {
    UnitStroke stroke(dc);
    dc->painter.setPen(dc->qpenClosed);
    dc->painter.drawPolygon(poly, rule);
  }
  dc->Touch(poly.boundingRect());
  return TRUE;
}

BOOL PolyPolygon(HDC hdc, const POINT* pts, const INT* counts, int polygons) {
  if (!pts || !counts) return FALSE;
  for (int i = 0; i < polygons; ++i) {
    if (!Polygon(hdc, pts, counts[i])) return FALSE;
    pts += counts[i];
  }
  return TRUE;
}

namespace {
BOOL Bezier(HDC hdc, const POINT* pts, DWORD n, bool fromCp) {
  Dc* dc = GetDc(hdc);
  if (!dc || !pts) return FALSE;
  DWORD first = fromCp ? 0 : 1;
  if (n < first + 3 || (n - first) % 3 != 0) return FALSE;
  QPainterPath local;
  QPainterPath& path = dc->inPath ? dc->path : local;
  QPoint start = fromCp ? dc->ToDevQ(dc->a.cp.x, dc->a.cp.y) : dc->ToDevQ(pts[0].x, pts[0].y);
  if (!dc->inPath || !fromCp || path.elementCount() == 0 || path.currentPosition() != QPointF(start))
    path.moveTo(start);
  for (DWORD i = first; i + 2 < n; i += 3)
    path.cubicTo(dc->ToDevQ(pts[i].x, pts[i].y), dc->ToDevQ(pts[i + 1].x, pts[i + 1].y),
                 dc->ToDevQ(pts[i + 2].x, pts[i + 2].y));
  if (fromCp) dc->a.cp = pts[n - 1];
  if (dc->inPath) return TRUE;
  if (!Ready(hdc)) return FALSE;
  if (!dc->penNull) {
    UnitStroke stroke(dc);
    dc->painter.strokePath(local, dc->qpen);
    dc->Touch(local.boundingRect().toAlignedRect());
  }
  return TRUE;
}
}  // namespace

BOOL PolyBezier(HDC hdc, const POINT* pts, DWORD n) { return Bezier(hdc, pts, n, false); }
BOOL PolyBezierTo(HDC hdc, const POINT* pts, DWORD n) { return Bezier(hdc, pts, n, true); }

BOOL Rectangle(HDC hdc, int l, int t, int r, int b) {
  Dc* dc = GetDc(hdc);
  if (!dc) return FALSE;
  QRect d = dc->DevRect(l, t, r, b);
  if (dc->inPath) {
    RecordRect(dc, d);
    return TRUE;
  }
  if (!Ready(hdc)) return FALSE;
  d = InsideFrame(dc, d);
  if (d.width() <= 0 || d.height() <= 0) return TRUE;
  if (dc->penNull) {
    // Without a pen the fill stops one pixel short on the right and bottom.
    QRect f(d.x(), d.y(), d.width() - 1, d.height() - 1);
    Fill(dc, nullptr, [&] { dc->painter.drawRect(f); });
  } else {
    bool thin = dc->qpen.width() <= 1;
    QRect inner = thin ? d.adjusted(1, 1, -1, -1) : d;
    if (!inner.isEmpty()) Fill(dc, nullptr, [&] { dc->painter.drawRect(inner); });
    if (thin && dc->image && dc->scale == 1.0 && dc->a.pen && !dc->a.pen->Geometric() &&
        (dc->a.pen->Style() == PS_SOLID || dc->a.pen->Style() == PS_INSIDEFRAME)) {
      // The painter's one-pixel outline loses a corner where the image's
      // edge cuts it; its four sides as fills keep the same pixels wherever
      // the rectangle lies.
      const QBrush ink = dc->qpenClosed.brush();
      dc->painter.fillRect(QRect(d.x(), d.y(), d.width(), 1), ink);
      if (d.height() > 1) dc->painter.fillRect(QRect(d.x(), d.bottom(), d.width(), 1), ink);
      if (d.height() > 2) {
        dc->painter.fillRect(QRect(d.x(), d.y() + 1, 1, d.height() - 2), ink);
        if (d.width() > 1) dc->painter.fillRect(QRect(d.right(), d.y() + 1, 1, d.height() - 2), ink);
      }
    } else {
      dc->painter.setPen(dc->qpenClosed);
      UnitStroke stroke(dc);
      if (thin)
        dc->painter.drawRect(QRect(d.x(), d.y(), d.width() - 1, d.height() - 1));
      else
        dc->painter.drawRect(Outline(dc, d));
    }
  }
  dc->Touch(d);
  return TRUE;
}

BOOL RoundRect(HDC hdc, int l, int t, int r, int b, int w, int h) {
  Dc* dc = GetDc(hdc);
  if (!dc) return FALSE;
  QRect d = dc->DevRect(l, t, r, b);
  qreal rx = std::abs(dc->DevW(w)) / 2.0, ry = std::abs(dc->DevH(h)) / 2.0;
  QRectF shape(d.x(), d.y(), d.width() - 1, d.height() - 1);
  if (dc->inPath) {
    dc->path.addRoundedRect(shape, rx, ry);
    return TRUE;
  }
  if (!Ready(hdc)) return FALSE;
  d = InsideFrame(dc, d);
  shape = QRectF(d.x(), d.y(), d.width() - 1, d.height() - 1);
  Fill(dc, nullptr, [&] { dc->painter.drawRoundedRect(shape, rx, ry); });
  if (!dc->penNull) {
    dc->painter.setPen(dc->qpenClosed);
    UnitStroke stroke(dc);
    dc->painter.drawRoundedRect(Outline(dc, d), rx, ry);
  }
  dc->Touch(d);
  return TRUE;
}

BOOL Ellipse(HDC hdc, int l, int t, int r, int b) {
  Dc* dc = GetDc(hdc);
  if (!dc) return FALSE;
  QRect d = dc->DevRect(l, t, r, b);
  QRect shape(d.x(), d.y(), d.width() - 1, d.height() - 1);
  if (dc->inPath) {
    dc->path.addEllipse(QRectF(shape));
    return TRUE;
  }
  if (!Ready(hdc)) return FALSE;
  d = InsideFrame(dc, d);
  shape = QRect(d.x(), d.y(), d.width() - 1, d.height() - 1);
  Fill(dc, nullptr, [&] { dc->painter.drawEllipse(shape); });
  if (!dc->penNull) {
    dc->painter.setPen(dc->qpenClosed);
    UnitStroke stroke(dc);
    if (dc->qpen.width() > 1)
      dc->painter.drawEllipse(Outline(dc, d));
    else
      dc->painter.drawEllipse(shape);
  }
  dc->Touch(d);
  return TRUE;
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  Dc* dc = GetDc(hdc);
  Brush* b = BrushOf(brush);
  if (!dc || !rect || !b) return 0;
  if (!dc->Begin()) return 0;
  QRect d = dc->DevRect(rect->left, rect->top, rect->right, rect->bottom);
  if (d.isEmpty()) return 1;
  // Always a copy, whatever the drawing mode.
  int rop = dc->a.rop2;
  if (rop != R2_COPYPEN) {
    dc->a.rop2 = R2_COPYPEN;
    dc->ApplyMode();
  }
  bool isNull = false;
  QBrush q = MakeQBrush(dc, b, &isNull);
  if (!isNull) {
    if (b->style == BS_HATCHED && dc->a.bkMode == OPAQUE) dc->painter.fillRect(d, dc->Color(dc->a.bk));
    dc->painter.setBrushOrigin(dc->a.brushOrg.x, dc->a.brushOrg.y);
    dc->painter.fillRect(d, q);
  }
  if (rop != R2_COPYPEN) {
    dc->a.rop2 = rop;
    dc->dirtyMode = true;
  }
  dc->Touch(d);
  return 1;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  if (!rect) return 0;
  RECT r = *rect;
  if (r.right <= r.left || r.bottom <= r.top) return 1;
  RECT sides[4] = {{r.left, r.top, r.right, r.top + 1},
                   {r.left, r.bottom - 1, r.right, r.bottom},
                   {r.left, r.top + 1, r.left + 1, r.bottom - 1},
                   {r.right - 1, r.top + 1, r.right, r.bottom - 1}};
  for (const RECT& s : sides)
    if (!FillRect(hdc, &s, brush)) return 0;
  return 1;
}

BOOL InvertRect(HDC hdc, const RECT* rect) {
  Dc* dc = GetDc(hdc);
  if (!dc || !rect) return FALSE;
  return PatBlt(hdc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, DSTINVERT);
}

namespace {
Brush* FocusBrush() {
  static Brush* b = [] {
    Brush* br = new Brush;
    br->stock = true;
    br->style = BS_PATTERN;
    br->pattern = QImage(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) br->pattern.setPixel(x, y, ((x + y) & 1) ? 0xFF000000u : 0xFFFFFFFFu);
    Register(br);
    return br;
  }();
  return b;
}
}  // namespace

// A dotted frame drawn by inverting: drawing it twice removes it.
BOOL DrawFocusRect(HDC hdc, const RECT* rect) {
  Dc* dc = GetDc(hdc);
  if (!dc || !rect) return FALSE;
  QRect d = dc->DevRect(rect->left, rect->top, rect->right, rect->bottom);
  if (d.width() <= 0 || d.height() <= 0) return TRUE;
  QRect sides[4] = {QRect(d.left(), d.top(), d.width(), 1), QRect(d.left(), d.bottom(), d.width(), 1),
                    QRect(d.left(), d.top() + 1, 1, d.height() - 2), QRect(d.right(), d.top() + 1, 1, d.height() - 2)};
  int n = d.height() > 1 ? 4 : 1;
  if (d.width() == 1 && n == 4) n = 3;
  for (int i = 0; i < n; ++i)
    if (!sides[i].isEmpty()) Rop3(dc, sides[i], nullptr, QPoint(), FocusBrush(), PATINVERT);
  return TRUE;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  Dc* dc = GetDc(hdc);
  if (!dc || !dc->Begin()) return CLR_INVALID;
  POINT p = dc->ToDev(x, y);
  QColor c = dc->Color(color);
  if (!QRect(QPoint(0, 0), dc->size).contains(p.x, p.y)) return CLR_INVALID;
  if (dc->HasAnyClip() && !dc->EffectiveClip().contains(QPoint(p.x, p.y))) return CLR_INVALID;
  if (dc->image && dc->scale != 1.0) {
    QRect px = dc->ToPix(QRect(p.x + dc->origin.x(), p.y + dc->origin.y(), 1, 1)) & dc->image->rect();
    for (int iy = px.top(); iy <= px.bottom(); ++iy)
      for (int ix = px.left(); ix <= px.right(); ++ix) dc->image->setPixel(ix, iy, c.rgb());
  } else if (dc->image) {
    dc->image->setPixel(p.x + dc->origin.x(), p.y + dc->origin.y(), c.rgb());
  } else {
    dc->painter.fillRect(QRect(p.x, p.y, 1, 1), c);
  }
  dc->Touch(QRect(p.x, p.y, 1, 1));
  return FromRgb(c.rgb());
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  Dc* dc = GetDc(hdc);
  if (!dc || !dc->image) return CLR_INVALID;
  POINT p = dc->ToDev(x, y);
  int ix = p.x + dc->origin.x(), iy = p.y + dc->origin.y();
  if (dc->scale != 1.0) {
    // The pixel at the unit's middle (its first may be the last of the unit
    // before it at a scale of 1.5).
    ix = (int)std::floor((ix + 0.5) * dc->scale);
    iy = (int)std::floor((iy + 0.5) * dc->scale);
  }
  if (ix < 0 || iy < 0 || ix >= dc->image->width() || iy >= dc->image->height()) return CLR_INVALID;
  if (dc->HasAnyClip() && !dc->EffectiveClip().contains(QPoint(p.x, p.y))) return CLR_INVALID;
  if (dc->a.bitmap && dc->a.bitmap->dibSection && !dc->a.bitmap->imageDrawn) dc->a.bitmap->SyncFromBits();
  return FromRgb(dc->image->pixel(ix, iy));
}

// ---------------------------------------------------------------------------
// Regions.
namespace {
HRGN NewRegion(const QRegion& r) {
  Region* g = new Region;
  g->rgn = r;
  return (HRGN)Register(g);
}
QRect NormRect(int l, int t, int r, int b) {
  return QRect(QPoint(std::min(l, r), std::min(t, b)), QPoint(std::max(l, r) - 1, std::max(t, b) - 1));
}
Region* RegionOf(HRGN h) { return Get<Region>(h, kRegion); }
}  // namespace

HRGN CreateRectRgn(int l, int t, int r, int b) {
  QRect q = NormRect(l, t, r, b);
  return NewRegion(q.isEmpty() ? QRegion() : QRegion(q));
}
HRGN CreateRectRgnIndirect(const RECT* r) { return r ? CreateRectRgn(r->left, r->top, r->right, r->bottom) : nullptr; }
HRGN CreateEllipticRgn(int l, int t, int r, int b) {
  QRect q = NormRect(l, t, r, b);
  return NewRegion(q.isEmpty() ? QRegion() : QRegion(q, QRegion::Ellipse));
}
HRGN CreateEllipticRgnIndirect(const RECT* r) {
  return r ? CreateEllipticRgn(r->left, r->top, r->right, r->bottom) : nullptr;
}
HRGN CreateRoundRectRgn(int l, int t, int r, int b, int w, int h) {
  QRect q = NormRect(l, t, r, b);
  if (q.isEmpty()) return NewRegion(QRegion());
  QPainterPath path;
  path.addRoundedRect(QRectF(q), std::abs(w) / 2.0, std::abs(h) / 2.0);
  return NewRegion(QRegion(path.toFillPolygon().toPolygon(), Qt::WindingFill));
}
HRGN CreatePolygonRgn(const POINT* pts, int n, int mode) {
  if (!pts || n < 3) return NewRegion(QRegion());
  QPolygon poly(n);
  for (int i = 0; i < n; ++i) poly[i] = QPoint(pts[i].x, pts[i].y);
  return NewRegion(QRegion(poly, mode == WINDING ? Qt::WindingFill : Qt::OddEvenFill));
}
HRGN CreatePolyPolygonRgn(const POINT* pts, const INT* counts, int polygons, int mode) {
  if (!pts || !counts) return nullptr;
  QRegion all;
  for (int i = 0; i < polygons; ++i) {
    if (counts[i] >= 3) {
      QPolygon poly(counts[i]);
      for (int k = 0; k < counts[i]; ++k) poly[k] = QPoint(pts[k].x, pts[k].y);
      QRegion one(poly, mode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
      all = mode == WINDING ? all.united(one) : all.xored(one);
    }
    pts += counts[i];
  }
  return NewRegion(all);
}
BOOL SetRectRgn(HRGN rgn, int l, int t, int r, int b) {
  Region* g = RegionOf(rgn);
  if (!g) return FALSE;
  QRect q = NormRect(l, t, r, b);
  g->rgn = q.isEmpty() ? QRegion() : QRegion(q);
  return TRUE;
}
int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode) {
  Region* d = RegionOf(dest);
  Region* a = RegionOf(src1);
  Region* b = mode == RGN_COPY ? a : RegionOf(src2);
  if (!d || !a || !b) return ERROR;
  switch (mode) {
    case RGN_AND: d->rgn = a->rgn & b->rgn; break;
    case RGN_OR: d->rgn = a->rgn | b->rgn; break;
    case RGN_XOR: d->rgn = a->rgn ^ b->rgn; break;
    case RGN_DIFF: d->rgn = a->rgn - b->rgn; break;
    case RGN_COPY: d->rgn = a->rgn; break;
    default: return ERROR;
  }
  return RegionType(d->rgn);
}
int OffsetRgn(HRGN rgn, int dx, int dy) {
  Region* g = RegionOf(rgn);
  if (!g) return ERROR;
  g->rgn.translate(dx, dy);
  return RegionType(g->rgn);
}
QRegion PfRegionToQ(HRGN rgn) {
  Region* g = RegionOf(rgn);
  return g ? g->rgn : QRegion();
}

int GetRgnBox(HRGN rgn, LPRECT rect) {
  Region* g = RegionOf(rgn);
  if (!g || !rect) return ERROR;
  QRect b = g->rgn.boundingRect();
  *rect = g->rgn.isEmpty() ? RECT{0, 0, 0, 0} : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
  return RegionType(g->rgn);
}
BOOL EqualRgn(HRGN a, HRGN b) {
  Region* x = RegionOf(a);
  Region* y = RegionOf(b);
  return x && y && x->rgn == y->rgn;
}
BOOL PtInRegion(HRGN rgn, int x, int y) {
  Region* g = RegionOf(rgn);
  return g && g->rgn.contains(QPoint(x, y));
}
BOOL RectInRegion(HRGN rgn, const RECT* r) {
  Region* g = RegionOf(rgn);
  if (!g || !r) return FALSE;
  QRect q = NormRect(r->left, r->top, r->right, r->bottom);
  return !q.isEmpty() && g->rgn.intersects(q);
}

namespace {
// Region in logical units of the caller mapped to the device for filling.
QRegion RegionToDev(Dc* dc, const QRegion& r) {
  if (dc->Identity()) return r;
  QRegion out;
  for (const QRect& q : r) {
    RECT lr{q.left(), q.top(), q.right() + 1, q.bottom() + 1};
    out |= dc->DevRect(lr.left, lr.top, lr.right, lr.bottom);
  }
  return out;
}
}  // namespace

BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush) {
  Dc* dc = GetDc(hdc);
  Region* g = RegionOf(rgn);
  if (!dc || !g || !BrushOf(brush)) return FALSE;
  for (const QRect& q : RegionToDev(dc, g->rgn)) {
    POINT a = dc->ToLog(q.left(), q.top()), b = dc->ToLog(q.right() + 1, q.bottom() + 1);
    RECT r{a.x, a.y, b.x, b.y};
    FillRect(hdc, &r, brush);
  }
  return TRUE;
}
BOOL PaintRgn(HDC hdc, HRGN rgn) {
  Dc* dc = GetDc(hdc);
  if (!dc || !dc->a.brush) return FALSE;
  return FillRgn(hdc, rgn, (HBRUSH)dc->a.brush->handle);
}
BOOL FrameRgn(HDC hdc, HRGN rgn, HBRUSH brush, int w, int h) {
  Region* g = RegionOf(rgn);
  if (!g) return FALSE;
  QRegion inner =
      g->rgn.translated(w, 0) & g->rgn.translated(-w, 0) & g->rgn.translated(0, h) & g->rgn.translated(0, -h);
  HRGN ring = NewRegion(g->rgn - inner);
  BOOL ok = FillRgn(hdc, ring, brush);
  DeleteObject(ring);
  return ok;
}
BOOL InvertRgn(HDC hdc, HRGN rgn) {
  Dc* dc = GetDc(hdc);
  Region* g = RegionOf(rgn);
  if (!dc || !g) return FALSE;
  for (const QRect& q : RegionToDev(dc, g->rgn)) Rop3(dc, q, nullptr, QPoint(), nullptr, DSTINVERT);
  return TRUE;
}

// ---------------------------------------------------------------------------
// Clipping.
namespace {
QRegion Whole(Dc* dc) { return QRegion(QRect(QPoint(0, 0), dc->size)); }
int ClipChanged(Dc* dc) {
  dc->dirtyClip = true;
  return RegionType(dc->EffectiveClip());
}
}  // namespace

int ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode) {
  Dc* dc = GetDc(hdc);
  if (!dc) return ERROR;
  Region* g = RegionOf(rgn);
  if (!g) {
    if (mode != RGN_COPY) return ERROR;
    dc->a.hasClip = false;
    dc->a.clip = QRegion();
    return ClipChanged(dc);
  }
  QRegion cur = dc->a.hasClip ? dc->a.clip : Whole(dc);
  switch (mode) {
    case RGN_COPY: dc->a.clip = g->rgn; break;
    case RGN_AND: dc->a.clip = cur & g->rgn; break;
    case RGN_OR: dc->a.clip = cur | g->rgn; break;
    case RGN_XOR: dc->a.clip = cur ^ g->rgn; break;
    case RGN_DIFF: dc->a.clip = cur - g->rgn; break;
    default: return ERROR;
  }
  dc->a.hasClip = true;
  return ClipChanged(dc);
}
int SelectClipRgn(HDC hdc, HRGN rgn) { return ExtSelectClipRgn(hdc, rgn, RGN_COPY); }

int GetClipRgn(HDC hdc, HRGN rgn) {
  Dc* dc = GetDc(hdc);
  Region* g = RegionOf(rgn);
  if (!dc || !g) return -1;
  if (!dc->a.hasClip) return 0;
  g->rgn = dc->a.clip;
  return 1;
}

int GetClipBox(HDC hdc, LPRECT rect) {
  Dc* dc = GetDc(hdc);
  if (!dc || !rect) return ERROR;
  QRegion clip = dc->EffectiveClip();
  if (clip.isEmpty()) {
    *rect = RECT{0, 0, 0, 0};
    return NULLREGION;
  }
  QRect b = clip.boundingRect();
  POINT p1 = dc->ToLog(b.left(), b.top()), p2 = dc->ToLog(b.right() + 1, b.bottom() + 1);
  *rect = RECT{std::min(p1.x, p2.x), std::min(p1.y, p2.y), std::max(p1.x, p2.x), std::max(p1.y, p2.y)};
  return RegionType(clip);
}

int IntersectClipRect(HDC hdc, int l, int t, int r, int b) {
  Dc* dc = GetDc(hdc);
  if (!dc) return ERROR;
  QRegion rect(dc->DevRect(l, t, r, b));
  dc->a.clip = dc->a.hasClip ? dc->a.clip & rect : rect;
  dc->a.hasClip = true;
  return ClipChanged(dc);
}

int ExcludeClipRect(HDC hdc, int l, int t, int r, int b) {
  Dc* dc = GetDc(hdc);
  if (!dc) return ERROR;
  QRegion rect(dc->DevRect(l, t, r, b));
  dc->a.clip = (dc->a.hasClip ? dc->a.clip : Whole(dc)) - rect;
  dc->a.hasClip = true;
  return ClipChanged(dc);
}

int OffsetClipRgn(HDC hdc, int dx, int dy) {
  Dc* dc = GetDc(hdc);
  if (!dc) return ERROR;
  if (dc->a.hasClip) dc->a.clip.translate(dc->DevW(dx), dc->DevH(dy));
  return ClipChanged(dc);
}

BOOL PtVisible(HDC hdc, int x, int y) {
  Dc* dc = GetDc(hdc);
  if (!dc) return FALSE;
  POINT p = dc->ToDev(x, y);
  return dc->EffectiveClip().contains(QPoint(p.x, p.y));
}
BOOL RectVisible(HDC hdc, const RECT* r) {
  Dc* dc = GetDc(hdc);
  if (!dc || !r) return FALSE;
  QRect d = dc->DevRect(r->left, r->top, r->right, r->bottom);
  return !d.isEmpty() && dc->EffectiveClip().intersects(d);
}

// ---------------------------------------------------------------------------
// Paths.
BOOL BeginPath(HDC hdc) {
  Dc* dc = GetDc(hdc);
  if (!dc) return FALSE;
  dc->path = QPainterPath();
  dc->inPath = true;
  dc->pathDone = false;
  return TRUE;
}
BOOL EndPath(HDC hdc) {
  Dc* dc = GetDc(hdc);
  if (!dc || !dc->inPath) return FALSE;
  dc->inPath = false;
  dc->pathDone = true;
  return TRUE;
}
BOOL AbortPath(HDC hdc) {
  Dc* dc = GetDc(hdc);
  if (!dc) return FALSE;
  dc->inPath = dc->pathDone = false;
  dc->path = QPainterPath();
  return TRUE;
}
BOOL CloseFigure(HDC hdc) {
  Dc* dc = GetDc(hdc);
  if (!dc || !dc->inPath) return FALSE;
  dc->path.closeSubpath();
  return TRUE;
}

namespace {
// Four corners joined by sides across and down in turn, none of them empty.
template <class P>
bool UprightCorners(const P* c, QRectF* box) {
  bool lastAcross = false;
  for (int i = 0; i < 4; ++i) {
    const P& a = c[i];
    const P& b = c[(i + 1) % 4];
    const bool across = a.y() == b.y() && a.x() != b.x(), down = a.x() == b.x() && a.y() != b.y();
    if ((!across && !down) || (i > 0 && across == lastAcross)) return false;
    lastAcross = across;
  }
  const qreal left = std::min(c[0].x(), c[2].x()), top = std::min(c[0].y(), c[2].y());
  *box = QRectF(left, top, std::max(c[0].x(), c[2].x()) - left, std::max(c[0].y(), c[2].y()) - top);
  return true;
}

// A path of closed figures of four sides, across and down in turn, none
// touching another (so that either fill rule covers each of them, and only
// them): their boxes, at most kMaxBoxes; 0 for any other path.
constexpr int kMaxBoxes = 8;
int UprightRects(const QPainterPath& path, QRectF* boxes) {
  const int figures = path.elementCount() / 5;
  if (figures == 0 || figures > kMaxBoxes || path.elementCount() % 5) return 0;
  for (int k = 0; k < figures; ++k) {
    const int at = 5 * k;
    if (!path.elementAt(at).isMoveTo()) return 0;
    QPointF c[4];
    for (int i = 0; i < 4; ++i) {
      if (!path.elementAt(at + i + 1).isLineTo()) return 0;
      c[i] = path.elementAt(at + i);
    }
    if (QPointF(path.elementAt(at + 4)) != c[0] || !UprightCorners(c, &boxes[k])) return 0;
    const QRectF& b = boxes[k];
    for (int j = 0; j < k; ++j) {
      const QRectF& a = boxes[j];
      if (a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom()) return 0;
    }
  }
  return figures;
}

// Whether an upright rectangle's fill may be given to the painter as a
// rectangle: a printer's page then holds the rectangle, not its four
// corners, and an image in its own pixels gets the same pixels sooner. A
// dense image, where the painter scales, keeps the path.
bool FillsAsRect(const Dc* dc) { return dc->dcKind == kPrinter || dc->scale == 1.0; }

// Whether a fill with the DC's brush may leave the text a printer keeps
// for one run (Dc::PendingText) kept: a solid copy of the text's own colour
// covers it, and is covered by it, alike in either order.
bool FillOfTheKeptTextsColour(Dc* dc) {
  if (dc->dcKind != kPrinter || dc->pendingText.Empty() || dc->a.rop2 != R2_COPYPEN) return false;
  const Brush* b = dc->a.brush;
  if (!b || b->style != BS_SOLID) return false;
  // A solid brush copied: the colour MakeQBrush gives it.
  const COLORREF c = BrushColor(dc, b);
  return dc->KeptTextColour(c) || dc->Color(c) == dc->pendingText.color;
}

// The key of a kept rectangle's row and right end (Dc::PendingText::ends);
// false for one out of its range.
bool RectEnd(const QRect& r, int right, quint64* key) {
  constexpr int kMax = 1 << 21;
  if (r.y() < 0 || r.y() >= kMax || r.height() <= 0 || r.height() >= kMax || right < 0 || right >= kMax) return false;
  *key = (quint64)r.y() << 42 | (quint64)r.height() << 21 | (quint64)right;
  return true;
}

// Keeps a printer's fill of an upright rectangle with its DC's brush (box in
// device units, the DC ready to fill) beside the kept text when the brush is
// solid in the kept colour, or starts the kept things with it: a fill of one
// colour covers what the others of it cover alike in any order. A reader
// snaps the edges of a fill of one rectangle to whole pixels, so a fill that
// lengthens one kept covers the pixels the two would; both are at least a
// tenth of an inch long, so that none is narrower than a pixel when read
// back at ten dots per inch or more. keptColour: FillOfTheKeptTextsColour
// before the DC was made ready. false when the fill is to be drawn now.
bool KeepFill(Dc* dc, const QRect& box, bool keptColour) {
  if (dc->dcKind != kPrinter || box.width() < std::max(1, dc->dpiX / 10)) return false;
  Dc::PendingText& t = dc->pendingText;
  const Brush* b = dc->a.brush;
  if (dc->brushNull || !b || b->style != BS_SOLID || dc->a.rop2 != R2_COPYPEN || dc->dirtyClip || dc->dirtyMode ||
      !dc->painter.isActive() || dc->painter.compositionMode() != QPainter::CompositionMode_SourceOver)
    return false;
  // Made ready without keeping the text, the DC drew what it kept.
  if (!t.Empty() && !keptColour) return false;
  const QTransform& now = dc->painter.transform();
  if (now.type() > QTransform::TxTranslate || now.dx() != dc->origin.x() || now.dy() != dc->origin.y()) return false;
  quint64 key;
  if (!RectEnd(box, box.x(), &key)) return false;
  auto at = t.ends.find(key);
  if (at != t.ends.end()) {
    // The entry moves to the new right end.
    auto entry = t.ends.extract(at);
    t.rects[entry.mapped()].setRight(box.right());
    if (RectEnd(box, box.x() + box.width(), &entry.key())) t.ends.insert(std::move(entry));
    return true;
  }
  if (t.Empty()) {
    const COLORREF c = BrushColor(dc, b);
    t.color = dc->Color(c);
    t.ref = c;
    t.mono = dc->monoTarget;
  }
  if (t.rects.empty()) t.brush = dc->qbrush;
  if (RectEnd(box, box.x() + box.width(), &key)) t.ends[key] = t.rects.size();
  t.rects.push_back(box);
  return true;
}

// Takes the finished path of a DC (it is used up by filling, stroking or
// turning it into a region).
bool TakePath(Dc* dc, QPainterPath& out) {
  if (!dc->pathDone) return false;
  out = dc->path;
  out.setFillRule(dc->a.polyFill == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
  dc->path = QPainterPath();
  dc->pathDone = false;
  return true;
}
BOOL DrawPath(HDC hdc, bool fill, bool stroke) {
  Dc* dc = GetDc(hdc);
  QPainterPath path;
  if (!dc || !TakePath(dc, path)) return FALSE;
  if (!Ready(dc, stroke, fill && !stroke && FillOfTheKeptTextsColour(dc))) return FALSE;
  // A fill of upright rectangles reaches the page as rectangles: one as
  // FillsAsRect says, several (the pieces of a beam) on a printer.
  QRectF boxes[kMaxBoxes];
  int rects = fill && FillsAsRect(dc) ? UprightRects(path, boxes) : 0;
  if (rects > 1 && dc->dcKind != kPrinter) rects = 0;
  auto shape = [&] {
    if (rects == 1)
      dc->painter.drawRect(boxes[0]);
    else if (rects > 1)
      dc->painter.drawRects(boxes, rects);
    else
      dc->painter.drawPath(path);
  };
  if (fill) Fill(dc, nullptr, shape, !stroke);
  if (stroke && !dc->penNull) {
    UnitStroke unit(dc);
    dc->painter.strokePath(path, dc->qpen);
  }
  dc->Touch(path.boundingRect().toAlignedRect());
  return TRUE;
}
// Figures of an alternating path cancel where they overlap (holes); of a
// winding path they add up.
QRegion PathRegion(const QPainterPath& path) {
  QRegion r;
  for (const QPolygonF& poly : path.toFillPolygons()) {
    QRegion one(poly.toPolygon(), path.fillRule());
    r = path.fillRule() == Qt::OddEvenFill ? r.xored(one) : r.united(one);
  }
  return r;
}
}  // namespace

BOOL FillPath(HDC hdc) { return DrawPath(hdc, true, false); }
BOOL StrokePath(HDC hdc) { return DrawPath(hdc, false, true); }
BOOL StrokeAndFillPath(HDC hdc) { return DrawPath(hdc, true, true); }

BOOL PfFillPolylinePath(HDC hdc, const POINT* pts, int n) {
  Dc* dc = GetDc(hdc);
  // Four corners, or five back to the first, of an upright rectangle.
  // The mapping keeps across and down apart: the device's corners are
  // those of the two opposite ones, unless the rectangle has no area there.
  QRect box;
  bool rect = dc && pts && (n == 4 || (n == 5 && pts[4].x == pts[0].x && pts[4].y == pts[0].y)) && FillsAsRect(dc);
  if (rect) {
    const QPoint corners[4] = {{pts[0].x, pts[0].y}, {pts[1].x, pts[1].y}, {pts[2].x, pts[2].y}, {pts[3].x, pts[3].y}};
    QRectF logical;
    rect = UprightCorners(corners, &logical);
  }
  if (rect) {
    const POINT a = dc->ToDev(pts[0].x, pts[0].y), b = dc->ToDev(pts[2].x, pts[2].y);
    box = QRect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
    rect = !box.isEmpty();
  }
  if (!rect) {
    BeginPath(hdc);
    Polyline(hdc, pts, n);
    CloseFigure(hdc);
    EndPath(hdc);
    return FillPath(hdc);
  }
  // Filled as the path of its outline would be, and no path left.
  if (dc->inPath || dc->pathDone) {
    dc->path = QPainterPath();
    dc->inPath = dc->pathDone = false;
  }
  const bool keptColour = FillOfTheKeptTextsColour(dc);
  if (!Ready(dc, false, keptColour)) return FALSE;
  if (!KeepFill(dc, box, keptColour)) {
    auto shape = [&] { dc->painter.drawRect(QRectF(box)); };
    Fill(dc, nullptr, shape, true);
  }
  dc->Touch(box);
  return TRUE;
}

HRGN PathToRegion(HDC hdc) {
  Dc* dc = GetDc(hdc);
  QPainterPath path;
  if (!dc || !TakePath(dc, path)) return nullptr;
  return NewRegion(PathRegion(path));
}

BOOL SelectClipPath(HDC hdc, int mode) {
  HRGN r = PathToRegion(hdc);
  if (!r) return FALSE;
  int res = ExtSelectClipRgn(hdc, r, mode);
  DeleteObject(r);
  return res != ERROR;
}

// ---------------------------------------------------------------------------
// System colours. Read without the lock (every score element's display
// record asks for the text colour when it is made): each colour is one
// relaxed atomic word; SetSysColors stores under the lock, which also
// guards the brushes.
namespace {
std::mutex g_sysMutex;
std::atomic<COLORREF> g_sys[COLOR_INFOBK + 1] = {
    RGB(200, 200, 200),  // SCROLLBAR
    RGB(0, 128, 128),    // BACKGROUND
    RGB(0, 0, 128),      // ACTIVECAPTION
    RGB(128, 128, 128),  // INACTIVECAPTION
    RGB(192, 192, 192),  // MENU
    RGB(255, 255, 255),  // WINDOW
    RGB(0, 0, 0),        // WINDOWFRAME
    RGB(0, 0, 0),        // MENUTEXT
    RGB(0, 0, 0),        // WINDOWTEXT
    RGB(255, 255, 255),  // CAPTIONTEXT
    RGB(192, 192, 192),  // ACTIVEBORDER
    RGB(192, 192, 192),  // INACTIVEBORDER
    RGB(128, 128, 128),  // APPWORKSPACE
    RGB(0, 0, 128),      // HIGHLIGHT
    RGB(255, 255, 255),  // HIGHLIGHTTEXT
    RGB(192, 192, 192),  // BTNFACE
    RGB(128, 128, 128),  // BTNSHADOW
    RGB(128, 128, 128),  // GRAYTEXT
    RGB(0, 0, 0),        // BTNTEXT
    RGB(192, 192, 192),  // INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // BTNHIGHLIGHT
    RGB(0, 0, 0),        // 3DDKSHADOW
    RGB(223, 223, 223),  // 3DLIGHT
    RGB(0, 0, 0),        // INFOTEXT
    RGB(255, 255, 225),  // INFOBK
};
Brush* g_sysBrushes[COLOR_INFOBK + 1];
}  // namespace

DWORD GetSysColor(int index) {
  if (index < 0 || index > COLOR_INFOBK) return 0;
  return g_sys[index].load(std::memory_order_relaxed);
}

HBRUSH GetSysColorBrush(int index) {
  if (index < 0 || index > COLOR_INFOBK) return nullptr;
  std::lock_guard<std::mutex> lock(g_sysMutex);
  if (!g_sysBrushes[index]) {
    Brush* b = new Brush;
    b->stock = true;
    b->sysColor = index;
    Register(b);
    g_sysBrushes[index] = b;
  }
  return (HBRUSH)g_sysBrushes[index]->handle;
}

BOOL SetSysColors(int count, const INT* indexes, const COLORREF* colors) {
  if (count < 0 || (count > 0 && (!indexes || !colors))) return FALSE;
  std::lock_guard<std::mutex> lock(g_sysMutex);
  for (int i = 0; i < count; ++i)
    if (indexes[i] >= 0 && indexes[i] <= COLOR_INFOBK)
      g_sys[indexes[i]].store(colors[i] & 0xFFFFFF, std::memory_order_relaxed);
  return TRUE;
}

// Two one-pixel borders: the outer and the inner, each with its light and dark sides.
BOOL DrawEdge(HDC hdc, LPRECT rect, UINT edge, UINT flags) {
  Dc* dc = GetDc(hdc);
  if (!dc || !rect) return FALSE;
  RECT r = *rect;
  struct Border {
    UINT raised, sunken;
    int lightRaised, darkRaised, lightSunken, darkSunken;
  };
  const Border borders[2] = {
      {BDR_RAISEDOUTER, BDR_SUNKENOUTER, COLOR_3DLIGHT, COLOR_3DDKSHADOW, COLOR_3DSHADOW, COLOR_3DHILIGHT},
      {BDR_RAISEDINNER, BDR_SUNKENINNER, COLOR_3DHILIGHT, COLOR_3DSHADOW, COLOR_3DDKSHADOW, COLOR_3DLIGHT},
  };
  for (const Border& b : borders) {
    int tl = -1, br = -1;
    if (edge & b.raised) {
      tl = b.lightRaised;
      br = b.darkRaised;
    } else if (edge & b.sunken) {
      tl = b.lightSunken;
      br = b.darkSunken;
    } else {
      continue;
    }
    if (flags & BF_MONO)
      tl = br = COLOR_WINDOWFRAME;
    else if (flags & BF_FLAT)
      tl = br = COLOR_BTNSHADOW;
    if (r.right - r.left <= 0 || r.bottom - r.top <= 0) break;
    HBRUSH light = GetSysColorBrush(tl), dark = GetSysColorBrush(br);
    if (flags & BF_TOP) {
      RECT s{r.left, r.top, r.right, r.top + 1};
      FillRect(hdc, &s, light);
    }
    if (flags & BF_LEFT) {
      RECT s{r.left, r.top, r.left + 1, r.bottom};
      FillRect(hdc, &s, light);
    }
    if (flags & BF_BOTTOM) {
      RECT s{r.left, r.bottom - 1, r.right, r.bottom};
      FillRect(hdc, &s, dark);
    }
    if (flags & BF_RIGHT) {
      RECT s{r.right - 1, r.top, r.right, r.bottom};
      FillRect(hdc, &s, dark);
    }
    if (flags & BF_LEFT) ++r.left;
    if (flags & BF_TOP) ++r.top;
    if (flags & BF_RIGHT) --r.right;
    if (flags & BF_BOTTOM) --r.bottom;
  }
  if ((flags & BF_MIDDLE) && r.right > r.left && r.bottom > r.top)
    FillRect(hdc, &r, GetSysColorBrush(flags & BF_MONO ? COLOR_WINDOW : COLOR_BTNFACE));
  if (flags & BF_ADJUST) *rect = r;
  return TRUE;
}
