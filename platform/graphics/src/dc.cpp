// Device contexts: creation, targets and the painter, saved states, colours
// and modes, mapping modes and coordinate conversion, device capabilities.
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "gdi_internal.h"
#include "platform/graphics_qt.h"
#include "platform/mapping.h"

namespace pfgdi {
namespace {

// A DcAttrs owns one reference to each of these five objects while it is a DC's current state or
// one of its saved ones. Copying the struct does not count by itself, so SaveDC calls this after
// pushing its copy, while RestoreDC moves a saved copy back without a new count.
void RefAttrs(const DcAttrs& a) {
  Ref(a.pen);
  Ref(a.brush);
  Ref(a.font);
  Ref(a.palette);
  Ref(a.bitmap);
}
void UnrefAttrs(const DcAttrs& a) {
  Unref(a.pen);
  Unref(a.brush);
  Unref(a.font);
  Unref(a.palette);
  Unref(a.bitmap);
}

// The table is kept by pointer, not copied, so it has to outlive its use here. While it is null,
// GetDC and GetWindowDC for a window give null.
const PfWindowDCHooks* g_hooks = nullptr;

}  // namespace

Dc::~Dc() { End(); }

// img is the same object as dev when the target is an image and null otherwise; Begin uses it to
// refuse a null image. Painting on the old device ends before the pointers change, because the
// painter is still bound to it, and everything is marked dirty so the next drawing sets it up
// again.
void Dc::SetTarget(QPaintDevice* dev, QImage* img, QSize sz) {
  End();
  device = dev;
  image = img;
  size = sz;
  dirtyPen = dirtyBrush = dirtyClip = dirtyMode = true;
}

// Returns true once the painter is active with clip and composition mode in place. Pen and brush
// are only left marked dirty for ApplyPen and ApplyBrush. With keepText the caller can add to the
// pending text, unless clip or mode have changed: that text belongs under the old ones and is
// painted before they are replaced.
bool Dc::Begin(bool keepText) {
  // PfDCPainter leaves the painter held for its caller; drawing through the DC takes it back
  // first.
  if (painter.Held()) painter.Resume();
  if (!keepText || dirtyClip || dirtyMode) FlushText();
  if (painter.isActive()) {
    if (dirtyClip) ApplyClip();
    if (dirtyMode) ApplyMode();
    return true;
  }
  // A printer DC can be drawn on only between StartPage and EndPage.
  if (!device || (dcKind == kPrinter && !pageStarted)) return false;
  if (image && image->isNull()) return false;
  if (!BeginPainter()) return false;
  // A painter just begun has default state, so what the DC remembers of its brush and clip no
  // longer holds. This has to come before ApplyClip, which skips a clip it believes is already
  // set.
  fillHeld = clipKnown = false;
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  // Drawing and clip coordinates count from the DC's own corner; the translation moves that corner
  // to its place on the device.
  if (!origin.isNull()) painter.translate(origin);
  dirtyPen = dirtyBrush = true;
  ApplyClip();
  ApplyMode();
  return true;
}

bool Dc::BeginPainter() {
  // A printer's file is opened as the PDF writer would open one named to
  // it: a file that cannot be written fails here.
  const bool toFile = pdfFile && device == pdf;
  if (toFile && !pdfFile->isOpen() && !pdfFile->open(QIODevice::WriteOnly)) return false;
  if (painter.begin(device, dcKind == kPrinter && PipelinedPrinting())) return true;
  // A begin that fails leaves the file closed again, so a later try opens it afresh.
  if (toFile) pdfFile->close();
  return false;
}

// The order matters: pending text needs an active painter, ending the painter lets the PDF writer
// finish its output, and only then can the file be closed. writeFailed stays set until the next
// StartDoc, and EndDoc reports it.
void Dc::End() {
  FlushText();
  if (painter.isActive()) painter.end();
  // What is still buffered is written on closing; a write that did not
  // reach the file (a full disk) leaves its error.
  if (pdfFile && pdfFile->isOpen()) {
    pdfFile->close();
    if (pdfFile->error() != QFileDevice::NoError) writeFailed = true;
  }
}

// Paints the text held back so far, background rectangles first and glyphs after them, so that the
// glyphs lie on top. With no active painter the batch is dropped, not kept for later.
void Dc::FlushText() {
  PendingText& t = pendingText;
  if (!t.rects.empty()) {
    if (painter.isActive()) {
      if (painter.pen().style() != Qt::NoPen) {
        painter.setPen(Qt::NoPen);
        // The painter's pen no longer matches the DC's, so ApplyPen has to set it again before the
        // next line.
        dirtyPen = true;
      }
      // The DC's brush, left on the painter by the fills, when it is of the colour.
      painter.setBrush(qbrush.style() == Qt::SolidPattern && qbrush.color() == t.brush.color() ? qbrush : t.brush);
      // The brush stays on the painter for the fills that follow; the flag tells outline drawing
      // that there is one to take off.
      fillHeld = true;
      for (const QRect& r : t.rects) painter.drawRect(QRectF(r));
    }
    t.rects.clear();
    t.ends.clear();
    t.brush = QBrush();
  }
  FlushGlyphs();
}

// Draws all pending glyphs as one run in one colour and font. The pen is touched only when it is
// not already a solid one of that colour, and is then marked dirty for the DC's own lines.
void Dc::FlushGlyphs() {
  PendingText& t = pendingText;
  if (t.glyphs.empty()) return;
  if (painter.isActive()) {
    const QPen& pen = painter.pen();
    if (pen.style() != Qt::SolidLine || pen.brush().style() != Qt::SolidPattern || pen.color() != t.color) {
      painter.setPen(t.color);
      dirtyPen = true;
    }
    if (t.run.rawFont() != t.raw) t.run.setRawFont(t.raw);
    // setRawData does not copy the arrays, it points into them. They must stay unchanged until
    // drawGlyphRun has returned, so they are cleared only at the end.
    t.run.setRawData(t.glyphs.data(), t.positions.data(), (int)t.glyphs.size());
    painter.drawGlyphRun(QPointF(0, 0), t.run);
  }
  t.glyphs.clear();
  t.positions.clear();
}

// The application's clip and the system clip both apply where both are set. With neither, the
// result is the whole surface, never an empty region.
QRegion Dc::EffectiveClip() const {
  if (a.hasClip && hasSystemClip) return a.clip & systemClip;
  if (a.hasClip) return a.clip;
  if (hasSystemClip) return systemClip;
  return QRegion(QRect(QPoint(0, 0), size));
}

// Gives the clip as a single rectangle when both regions are simple. It returns false and leaves r
// alone as soon as one region has several rectangles, even if their intersection would be just
// one. A clip that is set is not cut to the surface here; clipBox is.
bool Dc::ClipRect(QRect* r) const {
  if (!HasAnyClip()) {
    *r = QRect(QPoint(0, 0), size);
    return true;
  }
  if ((a.hasClip && a.clip.rectCount() > 1) || (hasSystemClip && systemClip.rectCount() > 1)) return false;
  if (a.hasClip && hasSystemClip)
    *r = a.clip.boundingRect() & systemClip.boundingRect();
  else
    *r = a.hasClip ? a.clip.boundingRect() : systemClip.boundingRect();
  return true;
}

void Dc::ApplyClip() {
  dirtyClip = false;
  const bool any = HasAnyClip();
  const QRegion clip = any ? EffectiveClip() : QRegion();
  clipBox = any ? clip.boundingRect() & QRect(QPoint(0, 0), size) : QRect(QPoint(0, 0), size);
  // Setting a clip on the painter is skipped when it already holds the same one. clipKnown is
  // false after a fresh begin or ForgetClip, which forces the clip to be set whatever the
  // remembered values say.
  if (clipKnown && clipHeld == any && (!any || clipGiven == clip)) return;
  clipKnown = true;
  clipHeld = any;
  clipGiven = clip;
  if (any)
    painter.setClipRegion(clip);
  else
    painter.setClipping(false);
}

// The table is indexed by the R2_ value itself, 1 to 16, so entry 0 only fills the gap. Black and
// white are painted as plain colours: ApplyPen and BrushQColor replace the colour, and the mode
// stays SourceOver.
void Dc::ApplyMode() {
  dirtyMode = false;
  static const QPainter::CompositionMode kModes[17] = {
      QPainter::CompositionMode_SourceOver,           // (unused)
      QPainter::CompositionMode_SourceOver,           // R2_BLACK (black colour)
      QPainter::RasterOp_NotSourceAndNotDestination,  // R2_NOTMERGEPEN
      QPainter::RasterOp_NotSourceAndDestination,     // R2_MASKNOTPEN
      QPainter::RasterOp_NotSource,                   // R2_NOTCOPYPEN
      QPainter::RasterOp_SourceAndNotDestination,     // R2_MASKPENNOT
      QPainter::RasterOp_NotDestination,              // R2_NOT
      QPainter::RasterOp_SourceXorDestination,        // R2_XORPEN
      QPainter::RasterOp_NotSourceOrNotDestination,   // R2_NOTMASKPEN
      QPainter::RasterOp_SourceAndDestination,        // R2_MASKPEN
      QPainter::RasterOp_NotSourceXorDestination,     // R2_NOTXORPEN
      QPainter::CompositionMode_Destination,          // R2_NOP
      QPainter::RasterOp_NotSourceOrDestination,      // R2_MERGENOTPEN
      QPainter::CompositionMode_SourceOver,           // R2_COPYPEN (colours are opaque; hatch gaps stay)
      QPainter::RasterOp_SourceOrNotDestination,      // R2_MERGEPENNOT
      QPainter::RasterOp_SourceOrDestination,         // R2_MERGEPEN
      QPainter::CompositionMode_SourceOver,           // R2_WHITE (white colour)
  };
  // A value outside 1 to 16 falls back to plain copying, which also keeps the index within the
  // table.
  int r = a.rop2 >= 1 && a.rop2 <= 16 ? a.rop2 : R2_COPYPEN;
  painter.setCompositionMode(kModes[r]);
}

// A top byte of 1 marks a palette index in the low 16 bits: 0x01000005 is entry 5, or entry 0 if
// the palette has only three. With any other top byte the low three bytes are red, green and blue,
// so 0x020000FF is pure red. On a monochrome target the result is then reduced by MonoOf.
QColor Dc::Color(COLORREF c) const {
  QColor q;
  switch (c >> 24) {
    case 1: {
      const Palette* p = a.palette ? a.palette : StockPalette();
      UINT i = c & 0xFFFF;
      if (i >= p->entries.size()) i = 0;
      const PALETTEENTRY& e = p->entries[i];
      q = QColor(e.peRed, e.peGreen, e.peBlue);
      break;
    }
    default: q = QColor(GetRValue(c), GetGValue(c), GetBValue(c)); break;
  }
  return monoTarget ? MonoOf(q) : q;
}

// Carries pen, background mode, background colour and brush origin over to the painter. The last
// three are set before the early return for a null pen, since fills and text may follow even when
// no outline is drawn.
void Dc::ApplyPen() {
  dirtyPen = false;
  const Pen* p = a.pen;
  // The background fills the gaps of styled lines only (Qt's opaque mode
  // would change how solid outlines are rasterised).
  bool styled = p && p->Style() >= PS_DASH && p->Style() <= PS_DASHDOTDOT;
  // Set only when changed: a printer writes every change into the page.
  const Qt::BGMode mode = a.bkMode == OPAQUE && styled ? Qt::OpaqueMode : Qt::TransparentMode;
  if (painter.backgroundMode() != mode) painter.setBackgroundMode(mode);
  const QColor back = Color(a.bk);
  if (painter.background().style() != Qt::SolidPattern || painter.background().color() != back)
    painter.setBackground(QBrush(back));
  const QPoint brushOrigin(a.brushOrg.x, a.brushOrg.y);
  if (painter.brushOrigin() != brushOrigin) painter.setBrushOrigin(brushOrigin);
  if (!p || p->Style() == PS_NULL || a.rop2 == R2_NOP) {
    // qpen and qpenClosed keep their former values here, so penNull has to be tested before they
    // are used.
    penNull = true;
    painter.setPen(Qt::NoPen);
    return;
  }
  penNull = false;
  QColor col = a.rop2 == R2_BLACK   ? QColor(0, 0, 0)
               : a.rop2 == R2_WHITE ? QColor(255, 255, 255)
                                    : Color(p->dcPen ? a.dcPen : p->color);
  QPen q(col);
  if (p->Geometric()) {
    // The width is in logical units and goes through the mapping, hence the dirty pen after a
    // mapping change. A flipped axis can make it negative, and a width that scales down to 0 is
    // still drawn one unit wide.
    int w = std::abs(DevW(p->width));
    q.setWidth(std::max(1, w));
    DWORD cap = p->style & PS_ENDCAP_MASK;
    q.setCapStyle(cap == PS_ENDCAP_FLAT ? Qt::FlatCap : cap == PS_ENDCAP_SQUARE ? Qt::SquareCap : Qt::RoundCap);
    DWORD join = p->style & PS_JOIN_MASK;
    q.setJoinStyle(join == PS_JOIN_BEVEL ? Qt::BevelJoin : join == PS_JOIN_MITER ? Qt::MiterJoin : Qt::RoundJoin);
    // A geometric pen this thin gets the flat cap of the one-pixel pens below, whatever cap its
    // style asks for.
    if (w <= 1) q.setCapStyle(Qt::FlatCap);
  } else {
    // One pixel, or on a dense image one unit of its pixels.
    q.setWidth(scale == 1.0 ? 0 : 1);
    q.setCapStyle(Qt::FlatCap);  // the last pixel of a line is not drawn
  }
  // The patterns are in device pixels of a 96-dpi screen; a printer's
  // pixels are finer (600 dpi: a dot 1/200 inch, which reads as a solid
  // line), so there they keep their length on paper.
  const qreal u = dcKind == kPrinter && dpiX > 96 ? dpiX / 96.0 : 1.0;
  switch (p->Style()) {
    case PS_DASH: q.setDashPattern({18 * u, 6 * u}); break;
    case PS_DOT: q.setDashPattern({3 * u, 3 * u}); break;
    case PS_DASHDOT: q.setDashPattern({9 * u, 6 * u, 3 * u, 6 * u}); break;
    case PS_DASHDOTDOT: q.setDashPattern({9 * u, 3 * u, 3 * u, 3 * u, 3 * u, 3 * u}); break;
    default: break;
  }
  qpen = q;
  qpenClosed = q;
  // The square cap covers the end pixel that the flat cap of qpen leaves out. Geometric pens have
  // the same caps in both.
  if (!p->Geometric()) qpenClosed.setCapStyle(Qt::SquareCap);
  painter.setPen(q);
}

// A monochrome pattern takes its colours at the time of use: black pixels become the text colour,
// others the background colour. That is why SetTextColor and SetBkColor both mark the brush dirty.
QImage PatternImage(const Dc* dc, const Brush* b) {
  if (!b->monoPattern) return b->pattern;
  // The copy shares its pixels until scanLine detaches it, so the brush keeps its own black and
  // white pattern. The loop treats each pixel as 32 bits wide.
  QImage img = b->pattern;
  QRgb fg = dc->Color(dc->a.text).rgb(), bg = dc->Color(dc->a.bk).rgb();
  for (int y = 0; y < img.height(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) line[x] = (line[x] & 0xFFFFFF) ? bg : fg;
  }
  return img;
}

QColor BrushQColor(const Dc* dc, const Brush* b) {
  if (dc->a.rop2 == R2_BLACK) return QColor(0, 0, 0);
  if (dc->a.rop2 == R2_WHITE) return QColor(255, 255, 255);
  return dc->Color(BrushColor(dc, b));
}

// Builds the Qt brush for a DC brush under the current colours and mode. isNull tells a brush that
// paints nothing, which includes any brush under R2_NOP, from one that merely happens to look
// empty.
QBrush MakeQBrush(const Dc* dc, const Brush* b, bool* isNull) {
  *isNull = false;
  if (!b || b->style == BS_NULL || dc->a.rop2 == R2_NOP) {
    *isNull = true;
    return QBrush();
  }
  const QColor col = BrushQColor(dc, b);
  if (b->style == BS_HATCHED) {
    // In the order of the HS_ constants; b->hatch is the index and has to lie between 0 and 5.
    static const Qt::BrushStyle kHatch[6] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                             Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
    return QBrush(col, kHatch[b->hatch]);
  }
  if (b->style == BS_PATTERN) return QBrush(PatternImage(dc, b));
  return QBrush(col);
}

// The painter's own brush stays empty: fills set it for the moment they
// need it, or keep it for the fills after them (see fillHeld).
void Dc::ApplyBrush() {
  dirtyBrush = false;
  // A solid brush of the colour made last (one selected again after
  // another) is not made again.
  const Brush* b = a.brush;
  // Only solid brushes take this short way, as comparing one colour is enough. Hatched and pattern
  // brushes are built first and compared afterwards.
  if (b && b->style == BS_SOLID && a.rop2 != R2_NOP && !brushNull && qbrush.style() == Qt::SolidPattern &&
      qbrush.color() == BrushQColor(this, b))
    return;
  bool isNull = false;
  const QBrush q = MakeQBrush(this, a.brush, &isNull);
  // The same brush selected again leaves a held fill as it is.
  if (isNull == brushNull && q == qbrush) return;
  qbrush = q;
  brushNull = isNull;
  // The painter may still hold a fill with the old brush. Taking it off and clearing fillHeld
  // makes the next fill set the new one.
  painter.setBrush(Qt::NoBrush);
  fillHeld = false;
}

// The mapping may flip an axis, or the caller may pass the corners swapped, so they are sorted
// after conversion. Right and bottom are exclusive: in MM_TEXT with zero origins, 10,20,30,50
// gives x 10, y 20, width 20, height 30.
QRect Dc::DevRect(int l, int t, int r, int b) const {
  POINT p1 = ToDev(l, t), p2 = ToDev(r, b);
  int x1 = std::min(p1.x, p2.x), x2 = std::max(p1.x, p2.x);
  int y1 = std::min(p1.y, p2.y), y2 = std::max(p1.y, p2.y);
  return QRect(x1, y1, x2 - x1, y2 - y1);
}

namespace {

// Every kind of DC starts here, with stock objects and one reference held on each. Only a memory
// DC gets a bitmap. The DC is registered and so has a handle, but it has no target yet; the caller
// sets that.
Dc* NewDc(DcKind kind) {
  Dc* dc = new Dc;
  dc->dcKind = kind;
  dc->a.pen = StockPen(BLACK_PEN);
  dc->a.brush = StockBrush(WHITE_BRUSH);
  dc->a.font = StockFont(SYSTEM_FONT);
  dc->a.palette = StockPalette();
  if (kind == kMemory) dc->a.bitmap = StockBitmap();
  RefAttrs(dc->a);
  Register(dc);
  return dc;
}

// Points a memory DC at the image of its selected bitmap; other kinds are left alone. It has to
// run whenever a.bitmap changes, or drawing would go on into the old image.
void Retarget(Dc* dc) {
  if (dc->dcKind != kMemory) return;
  Bitmap* b = dc->a.bitmap;
  // A DIB section coming from outside this DC may have had its bits written directly, so the image
  // is brought up to date first. FreeDc and RestoreDC go the other way with StoreToBits.
  if (b->dibSection && b->selectedIn != dc) b->SyncFromBits();
  // The stock bitmap is shared by all new memory DCs, so it has no single owner to record.
  if (!b->stock) b->selectedIn = dc;
  dc->SetTarget(&b->image, &b->image, b->UnitSize());
  dc->scale = b->image.devicePixelRatio();
  dc->monoTarget = b->mono;
}

// A metric of 0 or less would give DCs and GetDeviceCaps an empty screen, hence the fallback.
int ScreenWidth() { return GetSystemMetrics(SM_CXSCREEN) > 0 ? GetSystemMetrics(SM_CXSCREEN) : 1920; }
int ScreenHeight() { return GetSystemMetrics(SM_CYSCREEN) > 0 ? GetSystemMetrics(SM_CYSCREEN) : 1080; }

// The DC reports the full screen size but is backed by a single pixel: it serves for measuring and
// capabilities, and drawing beyond that pixel is lost.
Dc* NewScreenDc() {
  Dc* dc = NewDc(kScreen);
  dc->ownImage = QImage(1, 1, QImage::Format_RGB32);
  dc->ownImage.fill(Qt::white);
  dc->SetTarget(&dc->ownImage, &dc->ownImage, QSize(ScreenWidth(), ScreenHeight()));
  return dc;
}

// Painting ends first, so that everything drawn is in the bitmap before its pixels are stored
// back. The selectedIn marks are cleared while the references are still held, since dropping them
// may free the bitmaps.
void FreeDc(Dc* dc) {
  dc->End();
  if (dc->a.bitmap && dc->a.bitmap->selectedIn == dc) {
    if (dc->a.bitmap->dibSection) dc->a.bitmap->StoreToBits();
    dc->a.bitmap->selectedIn = nullptr;
  }
  for (const DcAttrs& s : dc->saved)
    if (s.bitmap && s.bitmap->selectedIn == dc) s.bitmap->selectedIn = nullptr;
  UnrefAttrs(dc->a);
  for (const DcAttrs& s : dc->saved) UnrefAttrs(s);
  dc->saved.clear();
  // The writer goes before the file, because it writes to the file without owning it.
  delete dc->pdf;
  dc->pdf = nullptr;
  delete dc->pdfFile;
  dc->pdfFile = nullptr;
  Unregister(dc);
  delete dc;
}

// The window extent is the number of units in an inch and the viewport extent the number of
// pixels. In MM_LOMETRIC at 96 dpi, 254 units span 96 pixels; the negative y extent makes y grow
// upwards. MM_ISOTROPIC and MM_ANISOTROPIC keep the extents in force before.
void SetFixedExtents(Dc* dc) {
  int perInch = 0;
  switch (dc->a.mapMode) {
    case MM_LOMETRIC: perInch = 254; break;
    case MM_HIMETRIC: perInch = 2540; break;
    case MM_LOENGLISH: perInch = 100; break;
    case MM_HIENGLISH: perInch = 1000; break;
    case MM_TWIPS: perInch = 1440; break;
    case MM_TEXT:
      dc->a.wExt = SIZE{1, 1};
      dc->a.vExt = SIZE{1, 1};
      return;
    default: return;
  }
  dc->a.wExt = SIZE{perInch, perInch};
  dc->a.vExt = SIZE{dc->dpiX, -dc->dpiY};
}

// Keeps the scales of both axes equal in MM_ISOTROPIC by shrinking the
// viewport extent of the axis with the larger scale.
void FixIsotropic(Dc* dc) {
  if (dc->a.mapMode != MM_ISOTROPIC) return;
  DcAttrs& a = dc->a;
  // Compares vExt.cx / wExt.cx with vExt.cy / wExt.cy by cross-multiplying, in 64 bits so the
  // products fit. For a 100 x 100 window and a 200 x 100 viewport, 20000 is more than 10000, so
  // the viewport width shrinks to 100. The sign, and with it the direction of the axis, is kept.
  long long sx = (long long)std::abs(a.vExt.cx) * std::abs(a.wExt.cy);
  long long sy = (long long)std::abs(a.vExt.cy) * std::abs(a.wExt.cx);
  if (sx > sy) {
    LONG cx = Scale(std::abs(a.wExt.cx), std::abs(a.vExt.cy), std::abs(a.wExt.cy));
    a.vExt.cx = a.vExt.cx < 0 ? -cx : cx;
  } else if (sy > sx) {
    LONG cy = Scale(std::abs(a.wExt.cy), std::abs(a.vExt.cx), std::abs(a.wExt.cx));
    a.vExt.cy = a.vExt.cy < 0 ? -cy : cy;
  }
}

// The pen's width depends on the extents, so it has to be made again. Moving an origin changes no
// width, and the origin setters do not call this.
void MappingChanged(Dc* dc) { dc->dirtyPen = true; }

}  // namespace
}  // namespace pfgdi

using namespace pfgdi;

// ---------------------------------------------------------------------------
HDC CreateCompatibleDC(HDC hdc) {
  // Only the resolution is taken from the source DC, not its objects, colours or mapping. A null
  // handle is allowed and leaves the default resolution, while a handle that names no DC is an
  // error.
  Dc* src = hdc ? GetDc(hdc) : nullptr;
  if (hdc && !src) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  Dc* dc = NewDc(kMemory);
  if (src) {
    dc->dpiX = src->dpiX;
    dc->dpiY = src->dpiY;
  }
  Retarget(dc);
  return (HDC)dc->handle;
}

BOOL DeleteDC(HDC hdc) {
  Dc* dc = GetDc(hdc);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  FreeDc(dc);
  return TRUE;
}

// Returns the level of the saved state, counted from 1, or 0 on failure. What lies outside
// DcAttrs, such as the system clip, the origin and the bounds, is not saved.
int SaveDC(HDC hdc) {
  Dc* dc = GetDc(hdc);
  if (!dc) return 0;
  dc->saved.push_back(dc->a);
  RefAttrs(dc->a);
  return (int)dc->saved.size();
}

BOOL RestoreDC(HDC hdc, int level) {
  Dc* dc = GetDc(hdc);
  if (!dc) return FALSE;
  int n = (int)dc->saved.size();
  // Negative levels count back from the newest: with three saved states, -1 is level 3 and -3 is
  // level 1.
  if (level < 0) level = n + 1 + level;
  if (level < 1 || level > n) return FALSE;
  Bitmap* oldBitmap = dc->a.bitmap;
  DcAttrs restored = dc->saved[level - 1];
  // States above the level are dropped along with it. Restoring level 2 of 3 releases the third,
  // moves the second into use and leaves one saved.
  for (int i = n - 1; i >= level; --i) UnrefAttrs(dc->saved[i]);
  dc->saved.resize(level - 1);
  UnrefAttrs(dc->a);
  dc->a = restored;  // its counts move with it
  if (dc->a.bitmap != oldBitmap) {
    if (oldBitmap && oldBitmap->selectedIn == dc) {
      dc->End();
      if (oldBitmap->dibSection) oldBitmap->StoreToBits();
      oldBitmap->selectedIn = nullptr;
    }
    Retarget(dc);
  }
  dc->dirtyPen = dc->dirtyBrush = dc->dirtyClip = dc->dirtyMode = true;
  return TRUE;
}

int GetDeviceCaps(HDC hdc, int index) {
  Dc* dc = GetDc(hdc);
  if (!dc) return 0;
  bool printer = dc->dcKind == kPrinter;
  // A memory DC reports the screen's size here, not that of its bitmap.
  int w = dc->dcKind == kScreen || dc->dcKind == kMemory ? ScreenWidth() : dc->size.width();
  int h = dc->dcKind == kScreen || dc->dcKind == kMemory ? ScreenHeight() : dc->size.height();
  switch (index) {
    case TECHNOLOGY: return printer ? DT_RASPRINTER : DT_RASDISPLAY;
    // Millimetres are pixels times 25.4 over dpi, with both factors ten times larger to stay in
    // integers: 1920 pixels at 96 dpi give 1920 * 254 / 960 = 508.
    case HORZSIZE: return MulDiv(w, 254, dc->dpiX * 10);
    case VERTSIZE: return MulDiv(h, 254, dc->dpiY * 10);
    case HORZRES: return w;
    case VERTRES: return h;
    case BITSPIXEL: return dc->monoTarget ? 1 : 32;
    case PLANES: return 1;
    case NUMCOLORS:
      // More than 8 bits per pixel reads -1 on a display; the PDF printer
      // prints in colour.
      return printer ? 256 : dc->monoTarget ? 2 : -1;
    case NUMBRUSHES:
    case NUMPENS: return -1;
    case NUMFONTS: return 0;
    case TEXTCAPS: return TC_CP_STROKE | TC_SA_DOUBLE | TC_UA_ABLE;
    case RASTERCAPS: return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case LOGPIXELSX: return dc->dpiX;
    case LOGPIXELSY: return dc->dpiY;
    case SIZEPALETTE:
    case NUMRESERVED: return 0;
    case COLORRES: return 24;
    // Pages are laid out without margins, so the physical page equals the printable one and its
    // offsets are 0.
    case PHYSICALWIDTH: return printer ? w : 0;
    case PHYSICALHEIGHT: return printer ? h : 0;
    case PHYSICALOFFSETX:
    case PHYSICALOFFSETY: return 0;
    default: return 0;
  }
}

UINT GetBoundsRect(HDC hdc, LPRECT rect, UINT flags) {
  Dc* dc = GetDc(hdc);
  if (!dc || !rect) return 0;
  QRect b = dc->bounds;
  if (b.isEmpty())
    *rect = RECT{0, 0, 0, 0};
  else
    *rect = RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
  UINT r = b.isEmpty() ? DCB_RESET : DCB_SET;
  if (dc->boundsOn)
    r |= DCB_ENABLE;
  else
    r |= DCB_DISABLE;
  // The reset comes after the bounds and the return flags are read, so the caller still gets the
  // state from before it.
  if (flags & DCB_RESET) dc->bounds = QRect();
  return r;
}

// ---------------------------------------------------------------------------
COLORREF SetTextColor(HDC hdc, COLORREF color) {
  Dc* dc = GetDc(hdc);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->a.text;
  dc->a.text = color;
  // Of the brushes, a monochrome pattern depends on the text colour. Text already pending carries
  // its own colour and is not affected.
  dc->dirtyBrush = true;
  return old;
}
COLORREF GetTextColor(HDC hdc) {
  Dc* dc = GetDc(hdc);
  return dc ? dc->a.text : CLR_INVALID;
}
COLORREF SetBkColor(HDC hdc, COLORREF color) {
  Dc* dc = GetDc(hdc);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->a.bk;
  dc->a.bk = color;
  // The background colour fills the gaps of styled lines as well as the light pixels of monochrome
  // patterns, so pen and brush both depend on it.
  dc->dirtyBrush = dc->dirtyPen = true;
  return old;
}
COLORREF GetBkColor(HDC hdc) {
  Dc* dc = GetDc(hdc);
  return dc ? dc->a.bk : CLR_INVALID;
}
int SetBkMode(HDC hdc, int mode) {
  Dc* dc = GetDc(hdc);
  if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  int old = dc->a.bkMode;
  dc->a.bkMode = mode;
  dc->dirtyPen = true;
  return old;
}
int GetBkMode(HDC hdc) {
  Dc* dc = GetDc(hdc);
  return dc ? dc->a.bkMode : 0;
}
int SetROP2(HDC hdc, int rop2) {
  Dc* dc = GetDc(hdc);
  if (!dc || rop2 < R2_BLACK || rop2 > R2_WHITE) return 0;
  int old = dc->a.rop2;
  dc->a.rop2 = rop2;
  // R2_BLACK, R2_WHITE and R2_NOP change the colour or presence of pen and brush, so setting the
  // composition mode alone is not enough.
  dc->dirtyMode = dc->dirtyPen = dc->dirtyBrush = true;
  return old;
}
int GetROP2(HDC hdc) {
  Dc* dc = GetDc(hdc);
  return dc ? dc->a.rop2 : 0;
}
int SetPolyFillMode(HDC hdc, int mode) {
  Dc* dc = GetDc(hdc);
  if (!dc || (mode != ALTERNATE && mode != WINDING)) return 0;
  int old = dc->a.polyFill;
  dc->a.polyFill = mode;
  return old;
}
int GetPolyFillMode(HDC hdc) {
  Dc* dc = GetDc(hdc);
  return dc ? dc->a.polyFill : 0;
}
int SetStretchBltMode(HDC hdc, int mode) {
  Dc* dc = GetDc(hdc);
  if (!dc || mode < BLACKONWHITE || mode > HALFTONE) return 0;
  int old = dc->a.stretchMode;
  dc->a.stretchMode = mode;
  return old;
}
int GetStretchBltMode(HDC hdc) {
  Dc* dc = GetDc(hdc);
  return dc ? dc->a.stretchMode : 0;
}
BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  Dc* dc = GetDc(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->a.brushOrg;
  dc->a.brushOrg = POINT{x, y};
  // It is ApplyPen that hands the brush origin to the painter, hence the dirty pen.
  dc->dirtyBrush = dc->dirtyPen = true;
  return TRUE;
}
BOOL GetBrushOrgEx(HDC hdc, LPPOINT org) {
  Dc* dc = GetDc(hdc);
  if (!dc || !org) return FALSE;
  *org = dc->a.brushOrg;
  return TRUE;
}
COLORREF SetDCBrushColor(HDC hdc, COLORREF color) {
  Dc* dc = GetDc(hdc);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->a.dcBrush;
  dc->a.dcBrush = color;
  dc->dirtyBrush = true;
  return old;
}
COLORREF SetDCPenColor(HDC hdc, COLORREF color) {
  Dc* dc = GetDc(hdc);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->a.dcPen;
  dc->a.dcPen = color;
  dc->dirtyPen = true;
  return old;
}
// Gives the colour that drawing would really use: palette indexes are resolved, and a monochrome
// target reduces the colour.
COLORREF GetNearestColor(HDC hdc, COLORREF color) {
  Dc* dc = GetDc(hdc);
  if (!dc) return CLR_INVALID;
  return FromRgb(dc->Color(color).rgb());
}

// ---------------------------------------------------------------------------
int SetMapMode(HDC hdc, int mode) {
  Dc* dc = GetDc(hdc);
  if (!dc || mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
  int old = dc->a.mapMode;
  dc->a.mapMode = mode;
  SetFixedExtents(dc);
  FixIsotropic(dc);
  MappingChanged(dc);
  return old;
}
int GetMapMode(HDC hdc) {
  Dc* dc = GetDc(hdc);
  return dc ? dc->a.mapMode : 0;
}

#define PF_GET_PAIR(fn, field, T, a1, a2) \
  BOOL fn(HDC hdc, T* out) {              \
    Dc* dc = GetDc(hdc);                  \
    if (!dc || !out) return FALSE;        \
    *out = dc->a.field;                   \
    return TRUE;                          \
  }
PF_GET_PAIR(GetWindowOrgEx, wOrg, POINT, x, y)
PF_GET_PAIR(GetViewportOrgEx, vOrg, POINT, x, y)
PF_GET_PAIR(GetWindowExtEx, wExt, SIZE, cx, cy)
PF_GET_PAIR(GetViewportExtEx, vExt, SIZE, cx, cy)
#undef PF_GET_PAIR

BOOL PfGetMapping(HDC hdc, POINT* windowOrg, POINT* viewportOrg, SIZE* windowExt, SIZE* viewportExt) {
  Dc* dc = GetDc(hdc);
  if (!dc) return FALSE;
  // Each output can be null when the caller does not need it.
  if (windowOrg) *windowOrg = dc->a.wOrg;
  if (viewportOrg) *viewportOrg = dc->a.vOrg;
  if (windowExt) *windowExt = dc->a.wExt;
  if (viewportExt) *viewportExt = dc->a.vExt;
  return TRUE;
}

BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  Dc* dc = GetDc(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->a.wOrg;
  dc->a.wOrg = POINT{x, y};
  return TRUE;
}
BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  Dc* dc = GetDc(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->a.vOrg;
  dc->a.vOrg = POINT{x, y};
  return TRUE;
}
BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, LPPOINT old) {
  Dc* dc = GetDc(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->a.wOrg;
  dc->a.wOrg.x += dx;
  dc->a.wOrg.y += dy;
  return TRUE;
}
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT old) {
  Dc* dc = GetDc(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->a.vOrg;
  dc->a.vOrg.x += dx;
  dc->a.vOrg.y += dy;
  return TRUE;
}
// Extents change only in the scalable modes; elsewhere the call is ignored.
BOOL SetWindowExtEx(HDC hdc, int cx, int cy, LPSIZE old) {
  Dc* dc = GetDc(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->a.wExt;
  if (dc->a.mapMode != MM_ISOTROPIC && dc->a.mapMode != MM_ANISOTROPIC) return TRUE;
  // Extents are divided by, so 0 is refused. In the fixed modes the call has already returned TRUE
  // by now, whatever the values.
  if (cx == 0 || cy == 0) return FALSE;
  dc->a.wExt = SIZE{cx, cy};
  FixIsotropic(dc);
  MappingChanged(dc);
  return TRUE;
}
BOOL SetViewportExtEx(HDC hdc, int cx, int cy, LPSIZE old) {
  Dc* dc = GetDc(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->a.vExt;
  if (dc->a.mapMode != MM_ISOTROPIC && dc->a.mapMode != MM_ANISOTROPIC) return TRUE;
  if (cx == 0 || cy == 0) return FALSE;
  dc->a.vExt = SIZE{cx, cy};
  FixIsotropic(dc);
  MappingChanged(dc);
  return TRUE;
}
// Works on the current extent, so 100 scaled by 3/2 becomes 150. The mode check, the refusal of a
// result of 0 and the filling of old are left to SetViewportExtEx.
BOOL ScaleViewportExtEx(HDC hdc, int xn, int xd, int yn, int yd, LPSIZE old) {
  Dc* dc = GetDc(hdc);
  if (!dc || !xd || !yd) return FALSE;
  SIZE e = dc->a.vExt;
  return SetViewportExtEx(hdc, Scale(e.cx, xn, xd), Scale(e.cy, yn, yd), old);
}
BOOL ScaleWindowExtEx(HDC hdc, int xn, int xd, int yn, int yd, LPSIZE old) {
  Dc* dc = GetDc(hdc);
  if (!dc || !xd || !yd) return FALSE;
  SIZE e = dc->a.wExt;
  return SetWindowExtEx(hdc, Scale(e.cx, xn, xd), Scale(e.cy, yn, yd), old);
}

BOOL LPtoDP(HDC hdc, LPPOINT points, int count) {
  Dc* dc = GetDc(hdc);
  if (!dc || (!points && count > 0)) return FALSE;
  for (int i = 0; i < count; ++i) points[i] = dc->ToDev(points[i].x, points[i].y);
  return TRUE;
}
BOOL DPtoLP(HDC hdc, LPPOINT points, int count) {
  Dc* dc = GetDc(hdc);
  if (!dc || (!points && count > 0)) return FALSE;
  for (int i = 0; i < count; ++i) points[i] = dc->ToLog(points[i].x, points[i].y);
  return TRUE;
}
// Moves each logical point to the one its device pixel maps back to. In MM_TWIPS at 96 dpi with
// zero origins a pixel is 15 units wide, so x = 20 falls on pixel 1 and becomes 15.
BOOL PfSnapToDevice(HDC hdc, POINT* points, int count) {
  Dc* dc = GetDc(hdc);
  if (!dc || (!points && count > 0)) return FALSE;
  for (int i = 0; i < count; ++i) {
    const POINT d = dc->ToDev(points[i].x, points[i].y);
    points[i] = dc->ToLog(d.x, d.y);
  }
  return TRUE;
}

// ---------------------------------------------------------------------------
// Surfaces, windows' DCs and the screen.
HDC PfCreateSurfaceDC(QPaintDevice* device, QPoint origin, HWND hwnd) {
  if (!device) return nullptr;
  Dc* dc = NewDc(kSurface);
  dc->hwnd = hwnd;
  PfSetDCSurface((HDC)dc->handle, device, origin);
  return (HDC)dc->handle;
}

// Can be called again to move a surface DC to another device; its selected objects, colours and
// saved states remain. Only kSurface DCs are accepted.
BOOL PfSetDCSurface(HDC hdc, QPaintDevice* device, QPoint origin) {
  Dc* dc = GetDc(hdc);
  if (!dc || dc->dcKind != kSurface || !device) return FALSE;
  QImage* img = device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
  // Sizes and origins are in device units; a dense image has more pixels.
  dc->scale = img ? img->devicePixelRatio() : 1.0;
  QSize units(device->width(), device->height());
  // An image 300 pixels wide with a ratio of 1.5 is 200 units wide.
  if (dc->scale != 1.0) units = QSize((int)(units.width() / dc->scale), (int)(units.height() / dc->scale));
  // The DC covers what lies right of and below its origin. SetTarget ends the old painter, so the
  // next Begin translates by the new origin.
  dc->SetTarget(device, img, units - QSize(origin.x(), origin.y()));
  dc->origin = origin;
  dc->monoTarget = false;
  return TRUE;
}

// A null region removes the system clip, whereas an empty one clips everything away. The region is
// copied.
BOOL PfSetDCSystemRegion(HDC hdc, const QRegion* region) {
  Dc* dc = GetDc(hdc);
  if (!dc) return FALSE;
  dc->hasSystemClip = region != nullptr;
  dc->systemClip = region ? *region : QRegion();
  dc->dirtyClip = true;
  return TRUE;
}

void PfFlushDC(HDC hdc) {
  if (Dc* dc = GetDc(hdc)) dc->End();
}

// Lends the DC's painter to code that draws with Qt directly. It still belongs to the DC, and the
// next Begin resumes it.
QPainter* PfDCPainter(HDC hdc) {
  Dc* dc = GetDc(hdc);
  if (!dc || !dc->Begin()) return nullptr;
  // The borrower may change any state, so nothing is taken as still set. The flags are raised
  // after Begin, which clears those for clip and mode, and ForgetClip is needed too because
  // ApplyClip would otherwise skip a clip that seems unchanged.
  dc->dirtyPen = dc->dirtyBrush = dc->dirtyMode = dc->dirtyClip = true;
  dc->ForgetClip();
  // A printer's recorded pages are written first; the layer's next drawing
  // records again.
  QPainter* p = dc->painter.Hold();
  // Its user may leave any brush on the painter: the next outline takes it off.
  p->setBrush(Qt::NoBrush);
  dc->fillHeld = true;
  p->setCompositionMode(QPainter::CompositionMode_SourceOver);
  p->setClipping(false);
  if (dc->HasAnyClip()) p->setClipRegion(dc->EffectiveClip());
  return p;
}

// Null when the target is not an image, as with a PDF.
QImage* PfDCImage(HDC hdc) {
  Dc* dc = GetDc(hdc);
  return dc ? dc->image : nullptr;
}

void PfSetWindowDCHooks(const PfWindowDCHooks* hooks) { g_hooks = hooks; }

// Without a window each call makes a new screen DC, which the caller gives back through ReleaseDC.
// DCs of windows come from the hooks, where the second argument is TRUE for GetWindowDC.
HDC GetDC(HWND hwnd) {
  if (!hwnd) return (HDC)NewScreenDc()->handle;
  return g_hooks && g_hooks->getDC ? g_hooks->getDC(hwnd, FALSE) : nullptr;
}
HDC GetWindowDC(HWND hwnd) {
  if (!hwnd) return (HDC)NewScreenDc()->handle;
  return g_hooks && g_hooks->getDC ? g_hooks->getDC(hwnd, TRUE) : nullptr;
}
int ReleaseDC(HWND hwnd, HDC hdc) {
  Dc* dc = GetDc(hdc);
  if (!dc) return 0;
  // A screen DC is freed here whichever window is named. Any other kind needs its window and goes
  // to the hooks.
  if (!hwnd || dc->dcKind == kScreen) {
    if (dc->dcKind != kScreen) return 0;
    FreeDc(dc);
    return 1;
  }
  return g_hooks && g_hooks->releaseDC ? g_hooks->releaseDC(hwnd, hdc) : 0;
}
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
  if (!g_hooks || !g_hooks->beginPaint || !ps) return nullptr;
  return g_hooks->beginPaint(hwnd, ps);
}
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (!g_hooks || !g_hooks->endPaint || !ps) return FALSE;
  return g_hooks->endPaint(hwnd, ps);
}
HWND WindowFromDC(HDC hdc) {
  Dc* dc = GetDc(hdc);
  return dc ? dc->hwnd : nullptr;
}

// ---------------------------------------------------------------------------
// Printing into PDF files.
namespace {
struct PaperCode {
  int code;
  QPageSize::PageSizeId id;
};
// DeviceCapabilities pairs kNames with this table by position, so an entry added, removed or moved
// here needs the same change there.
const PaperCode kPapers[] = {
    {DMPAPER_LETTER, QPageSize::Letter},
    {DMPAPER_TABLOID, QPageSize::Tabloid},
    {DMPAPER_LEDGER, QPageSize::Ledger},
    {DMPAPER_LEGAL, QPageSize::Legal},
    {DMPAPER_EXECUTIVE, QPageSize::Executive},
    {DMPAPER_A3, QPageSize::A3},
    {DMPAPER_A4, QPageSize::A4},
    {DMPAPER_A5, QPageSize::A5},
    {DMPAPER_B4, QPageSize::JisB4},
    {DMPAPER_B5, QPageSize::JisB5},
};

// An explicit size wins over a paper code, but only if both of its sides are given and positive.
// It comes in tenths of a millimetre: 2100 is 210 mm. An unknown code or no size at all gives
// Letter.
QPageSize PageSizeOf(const DEVMODE& dm) {
  if ((dm.dmFields & (DM_PAPERWIDTH | DM_PAPERLENGTH)) == (DM_PAPERWIDTH | DM_PAPERLENGTH) && dm.dmPaperWidth > 0 &&
      dm.dmPaperLength > 0)
    return QPageSize(QSizeF(dm.dmPaperWidth / 10.0, dm.dmPaperLength / 10.0), QPageSize::Millimeter);
  if (dm.dmFields & DM_PAPERSIZE)
    for (const PaperCode& p : kPapers)
      if (p.code == dm.dmPaperSize) return QPageSize(p.id);
  return QPageSize(QPageSize::Letter);
}

// A PDF writer for the file at path, in place of the DC's.
void NewPdf(Dc* dc, const std::string& path) {
  // The painter may still be working on the old writer, so it ends before that is deleted. The new
  // file is not opened here but in BeginPainter. SetupPdf has to follow, as dc->device is not yet
  // the new writer.
  dc->End();
  delete dc->pdf;
  delete dc->pdfFile;
  dc->pdfFile = new QFile(QString::fromStdString(path));
  dc->pdf = new QPdfWriter(dc->pdfFile);
}

void SetupPdf(Dc* dc) {
  QPdfWriter* w = dc->pdf;
  w->setResolution(dc->dpiX);
  bool landscape = (dc->devmode.dmFields & DM_ORIENTATION) && dc->devmode.dmOrientation == DMORIENT_LANDSCAPE;
  w->setPageLayout(QPageLayout(PageSizeOf(dc->devmode), landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                               QMarginsF(0, 0, 0, 0)));
  // The DC's size is the whole page in pixels: Letter upright at 600 dpi is 5100 x 6600.
  QRect full = w->pageLayout().fullRectPixels(dc->dpiX);
  dc->SetTarget(w, nullptr, full.size());
}
}  // namespace

BOOL PfPaperSizeOfCode(int code, SIZE* tenthsMm) {
  for (const PaperCode& p : kPapers)
    if (p.code == code) {
      QSizeF mm = QPageSize(p.id).size(QPageSize::Millimeter);
      // A4 comes out as 2100 x 2970. A null pointer just asks whether the code is known.
      if (tenthsMm) *tenthsMm = SIZE{(LONG)qRound(mm.width() * 10), (LONG)qRound(mm.height() * 10)};
      return TRUE;
    }
  return FALSE;
}

// Sides may differ by up to 0.2 mm, which absorbs rounding. The order of the sides counts: 2970 x
// 2100 does not match A4 and gives DMPAPER_USER.
int PfPaperCodeOfSize(SIZE t) {
  for (const PaperCode& p : kPapers) {
    SIZE s;
    PfPaperSizeOfCode(p.code, &s);
    if (std::abs(s.cx - t.cx) <= 2 && std::abs(s.cy - t.cy) <= 2) return p.code;
  }
  return DMPAPER_USER;
}

// With a null output the count alone is returned, so a caller can size its buffer first: n WORDs
// for the codes, 64 * n bytes for the names, n POINTs for the sizes.
int DeviceCapabilities(LPCSTR, LPCSTR, WORD capability, LPSTR output, const DEVMODE*) {
  static const char* const kNames[] = {"Letter", "Tabloid", "Ledger", "Legal",    "Executive",
                                       "A3",     "A4",      "A5",     "B4 (JIS)", "B5 (JIS)"};
  const int n = (int)(sizeof kPapers / sizeof kPapers[0]);
  switch (capability) {
    case DC_PAPERS:
      if (output)
        for (int i = 0; i < n; ++i) reinterpret_cast<WORD*>(output)[i] = (WORD)kPapers[i].code;
      return n;
    case DC_PAPERNAMES:
      if (output)
        for (int i = 0; i < n; ++i) {
          std::memset(output + 64 * i, 0, 64);
          // At most 63 characters are copied into a cleared field of 64, so each name ends in a
          // zero.
          std::strncpy(output + 64 * i, kNames[i], 63);
        }
      return n;
    case DC_PAPERSIZE:
      if (output)
        for (int i = 0; i < n; ++i) {
          SIZE s;
          PfPaperSizeOfCode(kPapers[i].code, &s);
          reinterpret_cast<POINT*>(output)[i] = POINT{s.cx, s.cy};
        }
      return n;
    default: return -1;
  }
}

HDC PfCreatePdfDC(const char* path, const DEVMODE* mode, int dpi) {
  // A resolution outside 72 to 4800 is replaced by 600, not moved to the nearer limit.
  if (dpi < 72 || dpi > 4800) dpi = 600;
  Dc* dc = NewDc(kPrinter);
  dc->dpiX = dc->dpiY = dpi;
  dc->pdfPath = path ? path : "";
  if (mode) dc->devmode = *mode;
  // Without a path the DC can still be measured against. pdfPath stays empty, so StartDoc fails
  // unless its DOCINFO names a file.
  NewPdf(dc, dc->pdfPath.empty() ? std::string("/dev/null") : dc->pdfPath);
  SetupPdf(dc);
  return (HDC)dc->handle;
}

HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR output, const DEVMODE* mode) {
  (void)device;
  if (driver && strcasecmp(driver, "DISPLAY") == 0) return (HDC)NewScreenDc()->handle;
  // A positive print quality is the resolution in dots per inch.
  const int dpi = mode && (mode->dmFields & DM_PRINTQUALITY) && mode->dmPrintQuality > 0 ? mode->dmPrintQuality : 600;
  return PfCreatePdfDC(output, mode, dpi);
}
HDC CreateIC(LPCSTR driver, LPCSTR device, LPCSTR output, const DEVMODE* mode) {
  return CreateDC(driver, device, output, mode);
}

int StartDoc(HDC hdc, const DOCINFO* info) {
  Dc* dc = GetDc(hdc);
  if (!dc || dc->dcKind != kPrinter || dc->docStarted) return SP_ERROR;
  if (info && info->lpszOutput && *info->lpszOutput) {
    dc->pdfPath = info->lpszOutput;
    // The file named for the job replaces the one given at creation. The new writer knows nothing
    // of the paper, so SetupPdf applies the DC's devmode and resolution again.
    NewPdf(dc, dc->pdfPath);
    SetupPdf(dc);
  }
  if (dc->pdfPath.empty()) return SP_ERROR;  // nowhere to print to
  // Cleared only after NewPdf, whose End may have closed the former file with an error that does
  // not belong to this job.
  dc->writeFailed = false;
  if (info && info->lpszDocName) dc->pdf->setTitle(QString::fromUtf8(info->lpszDocName));
  dc->pdf->setCreator(QStringLiteral("Music Suite"));
  dc->docStarted = true;
  dc->pages = 0;
  return 1;
}

int StartPage(HDC hdc) {
  Dc* dc = GetDc(hdc);
  if (!dc || !dc->docStarted || dc->pageStarted) return SP_ERROR;
  dc->FlushText();
  // Beginning the painter creates the first page by itself, so a page is added only from the
  // second on. BeginPainter is called directly because Begin refuses a printer while pageStarted
  // is false.
  if (dc->pages > 0) {
    if (!dc->painter.isActive() && !dc->BeginPainter()) return SP_ERROR;
    dc->painter.NewPage(dc->pdf);
  }
  dc->ForgetClip();
  dc->pageStarted = true;
  dc->dirtyPen = dc->dirtyBrush = dc->dirtyClip = dc->dirtyMode = true;
  return 1;
}

int EndPage(HDC hdc) {
  Dc* dc = GetDc(hdc);
  if (!dc || !dc->pageStarted) return SP_ERROR;
  dc->FlushText();
  // The first page exists only once something begins the painter.
  if (!dc->painter.isActive()) {
    // A page on which nothing was drawn still has to appear in the PDF, so the painter is begun
    // just for it.
    if (!dc->BeginPainter()) return SP_ERROR;
    dc->fillHeld = false;
    dc->ForgetClip();
  }
  // From here Begin refuses to draw until the next StartPage.
  dc->pageStarted = false;
  ++dc->pages;
  dc->painter.PageDone();
  return 1;
}

int EndDoc(HDC hdc) {
  Dc* dc = GetDc(hdc);
  if (!dc || !dc->docStarted) return SP_ERROR;
  // A page left open is completed first, so that it counts and is not lost. End then closes the
  // file, and only after that is writeFailed final.
  if (dc->pageStarted) EndPage(hdc);
  dc->End();
  dc->docStarted = false;
  return dc->writeFailed ? SP_ERROR : 1;
}

int AbortDoc(HDC hdc) {
  Dc* dc = GetDc(hdc);
  if (!dc || !dc->docStarted) return SP_ERROR;
  // The file is closed before it is removed below. Unlike in EndDoc, an open page is not
  // completed.
  dc->End();
  dc->docStarted = dc->pageStarted = false;
  // The file written so far; not a folder, device or pipe named as output.
  std::error_code ignored;
  if (!dc->pdfPath.empty() && std::filesystem::is_regular_file(dc->pdfPath, ignored))
    std::filesystem::remove(dc->pdfPath, ignored);
  return 1;
}
