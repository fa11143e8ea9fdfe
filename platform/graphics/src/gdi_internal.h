// Objects behind the handles and the state of a device context.
#pragma once

#include <QBrush>
#include <QGlyphRun>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRawFont>
#include <QRegion>

#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "painter.h"
#include "platform/gdi.h"

class QFile;
class QPdfWriter;

namespace pfgdi {

enum Kind : uint8_t {
  kPen = OBJ_PEN,
  kBrush = OBJ_BRUSH,
  kDc = OBJ_DC,
  kPalette = OBJ_PAL,
  kFont = OBJ_FONT,
  kBitmap = OBJ_BITMAP,
  kRegion = OBJ_REGION,
  kIcon = 64,  // not a drawing object: GetObjectType answers 0
};

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  Kind kind;
  bool stock = false;
  // Shared objects (stock objects, the notation fonts) are selected into DCs
  // of several threads at once, so the count and the deletion mark are atomic.
  std::atomic<bool> pendingDelete{false};  // deleted while selected: freed when released
  std::atomic<int> refs{0};                // selections in DCs and their saved states
  uintptr_t handle = 0;
};

// Handle table: lookups are lock-free; a freed slot's generation changes so a
// stale handle finds nothing. A handle is the slot's generation above its
// index; slots come in chunks made as the table grows. The look-up is
// inline: every call of the layer makes one or more.
namespace handles {
constexpr int kChunkBits = 12;
constexpr int kChunkSize = 1 << kChunkBits;
constexpr int kChunks = 256;
constexpr int kSlotBits = 20;
struct Slot {
  std::atomic<Object*> obj{nullptr};
  std::atomic<uint32_t> gen{1};
};
extern std::atomic<Slot*> g_chunks[kChunks] __attribute__((visibility("hidden")));
inline Slot* SlotAt(uint32_t index) {
  Slot* chunk = g_chunks[index >> kChunkBits].load(std::memory_order_acquire);
  return chunk ? &chunk[index & (kChunkSize - 1)] : nullptr;
}
}  // namespace handles
uintptr_t Register(Object* obj);
void Unregister(Object* obj);
inline Object* Lookup(const void* handle) {
  using namespace handles;
  const uintptr_t v = (uintptr_t)handle;
  if (!v) return nullptr;
  const uint32_t index = (uint32_t)(v & ((1u << kSlotBits) - 1));
  const uintptr_t gen = v >> kSlotBits;
  if (index == 0 || index >= (uint32_t)kChunks * kChunkSize) return nullptr;
  Slot* s = SlotAt(index);
  if (!s || s->gen.load(std::memory_order_acquire) != gen) return nullptr;
  return s->obj.load(std::memory_order_acquire);
}
// Inlined where it is called: made once per call of the layer, a call
// through the library's import table would cost as much as the look-up.
template <class T>
__attribute__((always_inline)) inline T* Get(const void* handle, Kind kind) {
  Object* o = Lookup(handle);
  return o && o->kind == kind ? static_cast<T*>(o) : nullptr;
}
void Ref(Object* o);
void Unref(Object* o);  // frees an object deleted while it was selected

struct Pen : Object {
  Pen() : Object(kPen) {}
  DWORD style = PS_SOLID;  // full style word
  int width = 0;           // logical units
  COLORREF color = 0;
  bool ext = false;
  bool dcPen = false;  // DC_PEN: the DC's pen colour
  int Style() const { return (int)(style & PS_STYLE_MASK); }
  bool Geometric() const { return (style & PS_TYPE_MASK) == PS_GEOMETRIC || (!ext && width > 1); }
};

struct Brush : Object {
  Brush() : Object(kBrush) {}
  UINT style = BS_SOLID;
  COLORREF color = 0;
  int hatch = 0;
  QImage pattern;  // 8 x 8, RGB32, for BS_PATTERN
  bool monoPattern = false;
  bool dcBrush = false;  // DC_BRUSH: the DC's brush colour
  int sysColor = -1;     // a system colour brush follows the colour
};

struct Palette : Object {
  Palette() : Object(kPalette) {}
  std::vector<PALETTEENTRY> entries;
};

struct Region : Object {
  Region() : Object(kRegion) {}
  QRegion rgn;
};

struct IconObj : Object {
  IconObj() : Object(kIcon) {}
  QImage mask;   // RGB32, black and white: where the image goes (black) or the background shows (white)
  QImage color;  // RGB32, XORed onto the background
  QImage argb;   // premultiplied, for icons with an alpha channel
  bool alpha = false;
  bool isIcon = true;
  POINT hotspot{0, 0};
};

struct Dc;

// a * b / c rounded half away from zero, in 64 bits, clamped to 32 bits:
// the quotient of the magnitudes rounded up from half, given the sign after.
// Every point converted takes two, so it is kept to one division and no
// remainder.
inline LONG Scale(LONG a, LONG b, LONG c) {
  if (c == 0) return 0;
  long long p = (long long)a * b;
  long long d = c;
  if (d < 0) {
    p = -p;
    d = -d;
  }
  const long long m = ((p < 0 ? -p : p) + (d >> 1)) / d;
  const long long q = p < 0 ? -m : m;
  if (q > INT32_MAX) return INT32_MAX;
  if (q < INT32_MIN) return INT32_MIN;
  return (LONG)q;
}

struct Bitmap : Object {
  Bitmap() : Object(kBitmap) {}
  ~Bitmap() override;
  QImage image;  // RGB32 (monochrome bitmaps hold only black and white)
  // A bitmap compatible with a window on a dense screen holds that screen's
  // pixels (the image's device-pixel ratio above 1); its size in device
  // units is what callers see.
  QSize units;
  bool Dense() const { return image.devicePixelRatio() != 1.0; }
  QSize UnitSize() const { return Dense() ? units : image.size(); }
  QImage UnitImage() const;           // one pixel per unit (the image itself when not dense)
  void PutUnits(const QImage& unit);  // a unit image into the pixels of a dense one
  bool mono = false;
  int bitsPixel = 32;  // depth reported by GetObject
  Dc* selectedIn = nullptr;
  SIZE dimension{0, 0};
  // DIB sections: the bits the caller writes, kept in step with the image.
  bool dibSection = false;
  std::vector<uint8_t> dibBits;
  BITMAPINFOHEADER dibHeader{};
  std::vector<RGBQUAD> dibColors;
  DWORD dibMasks[3]{0, 0, 0};
  bool imageDrawn = false;  // drawn since the bits were last stored
  void SyncFromBits();      // bits -> image (stores drawing first)
  void StoreToBits();       // image -> bits
};

// Design metrics of one face, read from its tables.
struct Face {
  QRawFont raw;  // at the design size
  QString family;
  int upem = 2048;
  int winAscent = 0, winDescent = 0;
  int hheaAscent = 0, hheaDescent = 0, lineGap = 0;
  int xAvgCharWidth = 0, advanceMax = 0;
  int underlinePos = 0, underlineThickness = 0, strikePos = 0, strikeSize = 0;
  int firstChar = 32, lastChar = 255, defaultChar = 0, breakChar = 32;
  bool fixedPitch = false;
  bool symbolCmap = false;
  std::vector<uint16_t> advances;  // hmtx, per glyph
  std::map<int, QRawFont> sized;   // by em in pixels
  const QRawFont& AtSize(int em);
  int Advance(quint32 glyph) const;
};

// A font realised at one device size.
struct Realized {
  Face* face = nullptr;
  int em = 0;        // pixels
  double sx = 1.0;   // horizontal stretch
  double angle = 0;  // degrees, counterclockwise
  bool symbol = false;
  bool underline = false, strike = false;
  int weight = 400;
  bool italic = false;
  TEXTMETRIC tm{};  // device units
  QRawFont raw;
  static constexpr int kNoAdvance = INT32_MIN;
  // Each code below 256 with its glyph in the low half and the glyph's
  // advance (device pixels, stretch applied) in the high half, kNoByte until
  // looked up; an entry is written whole, as a font may be used on several
  // threads.
  static constexpr uint64_t kNoByte = ~0ull;
  std::atomic<uint64_t> byteGlyph[256];
  uint64_t Byte(unsigned char c) {
    const uint64_t e = byteGlyph[c].load(std::memory_order_relaxed);
    return e != kNoByte ? e : LookUpByte(c);
  }
  static quint32 GlyphOfByte(uint64_t e) { return (quint32)e; }
  static int AdvanceOfByte(uint64_t e) { return (int)(int32_t)(uint32_t)(e >> 32); }
  uint64_t LookUpByte(unsigned char c);
  QGlyphRun glyphRun;  // reused by every drawing of the font
  std::vector<QPointF> positions;
  std::vector<int> advance;  // by glyph below 65536: device pixels, stretch applied, kNoAdvance until asked
  int Advance(quint32 glyph);
  // GetGlyphOutline's metrics under the identity matrix, by glyph: the
  // outline is built once. Read and written under g_metricsMutex (text.cpp),
  // as a font may be measured on several threads.
  std::unordered_map<quint32, GLYPHMETRICS> identityMetrics;
};

struct FontObj : Object {
  FontObj() : Object(kFont) {}
  LOGFONT lf{};
  Face* face = nullptr;
  int generation = -1;                               // of the font registry the face was found in
  std::map<std::pair<int, int>, Realized> realized;  // by (em, stretched width)
};

// One line of text laid out in glyphs and their advances.
struct TextRun {
  std::vector<quint32> glyphs;
  std::vector<int> adv;  // device pixels
  int width = 0;
};

struct DcAttrs {
  int mapMode = MM_TEXT;
  POINT wOrg{0, 0}, vOrg{0, 0};
  SIZE wExt{1, 1}, vExt{1, 1};
  Pen* pen = nullptr;
  Brush* brush = nullptr;
  FontObj* font = nullptr;
  Palette* palette = nullptr;
  Bitmap* bitmap = nullptr;
  COLORREF text = 0, bk = 0xFFFFFF;
  int bkMode = OPAQUE;
  int rop2 = R2_COPYPEN;
  UINT align = 0;
  int polyFill = ALTERNATE;
  int stretchMode = BLACKONWHITE;
  POINT cp{0, 0};
  POINT brushOrg{0, 0};
  int charExtra = 0;
  COLORREF dcBrush = 0xFFFFFF, dcPen = 0;
  bool hasClip = false;
  QRegion clip;  // device units
};

enum DcKind { kMemory, kSurface, kScreen, kPrinter, kInfo };

struct Dc : Object {
  Dc() : Object(kDc) {}
  ~Dc() override;
  DcKind dcKind = kMemory;
  DcAttrs a;
  std::vector<DcAttrs> saved;
  HWND hwnd = nullptr;

  // Target.
  QPaintDevice* device = nullptr;
  QImage* image = nullptr;  // when the target is an image
  QImage ownImage;          // screen and information DCs
  QPoint origin;            // DC device (0,0) on the target
  QSize size;               // drawable size in DC device units
  bool hasSystemClip = false;
  QRegion systemClip;  // DC device units
  int dpiX = 96, dpiY = 96;
  bool monoTarget = false;
  // Image pixels per device unit: above 1 on a window's backing for a dense
  // screen, where QPainter scales by itself and pixel work goes through ToPix.
  qreal scale = 1.0;
  QRect ToPix(const QRect& r) const {
    if (scale == 1.0) return r;
    int l = (int)std::floor(r.left() * scale), t = (int)std::floor(r.top() * scale);
    int rr = (int)std::ceil((r.right() + 1) * scale), b = (int)std::ceil((r.bottom() + 1) * scale);
    return QRect(l, t, rr - l, b - t);
  }

  // Painter, begun lazily and kept while the target stays.
  Painter painter;
  bool dirtyPen = true, dirtyBrush = true, dirtyClip = true, dirtyMode = true;
  QPen qpen;
  QPen qpenClosed;  // for outlines of closed shapes: every pixel of the outline
  QBrush qbrush;
  bool penNull = false, brushNull = false;
  // The painter may hold a brush: the DC's, left with no pen by a fill for
  // the fills after it, or any other a user of PfDCPainter left. Anything
  // drawing an outline takes it off first.
  bool fillHeld = false;
  // The clip last given to the painter, while clipKnown: set again only when
  // it changes (a printer writes every change of clip into the page).
  bool clipKnown = false, clipHeld = false;
  QRegion clipGiven;

  // Paths.
  bool inPath = false, pathDone = false;
  QPainterPath path;

  // Bounds accumulation.
  bool boundsOn = true;
  QRect bounds;

  // Printing.
  QPdfWriter* pdf = nullptr;
  // The file the writer writes into, open while its painter is: whether
  // every write reached it is known when it is closed (writeFailed, for
  // EndDoc).
  QFile* pdfFile = nullptr;
  bool writeFailed = false;
  std::string pdfPath;
  DEVMODE devmode{};
  bool docStarted = false, pageStarted = false;
  int pages = 0;
  // Upright text of one font and colour drawn back to back on a printer is
  // kept here and drawn as one run (one text object in the PDF, not one per
  // call): drawn before anything else reaches the painter.
  struct PendingText {
    QRawFont raw;
    QColor color;
    COLORREF ref = 0;  // what color was made from, on a target that was mono or not
    bool mono = false;
    std::vector<quint32> glyphs;
    std::vector<QPointF> positions;  // device units, the DC's origin applied by the painter
    QGlyphRun run;
    // Fills of upright rectangles in the kept colour, kept with the text
    // (the first thing kept gives the colour) and filled one by one: a fill
    // that goes on across from the right end of one, at its top and height,
    // lengthens it (a staff line drawn measure by measure is one fill).
    std::vector<QRect> rects;
    QBrush brush;                              // the brush of the first of them
    std::unordered_map<quint64, size_t> ends;  // RectEnd of each rectangle -> its index
    bool Empty() const { return glyphs.empty() && rects.empty(); }
  } pendingText;
  // Draws what is kept: the rectangles, then the text.
  void FlushText();
  // Draws the kept text only (a fill of the kept colour may follow it).
  void FlushGlyphs();
  // Whether c is known to give the kept text's colour without making it:
  // the same red, green and blue, neither of them a palette index.
  bool KeptTextColour(COLORREF c) const {
    const PendingText& t = pendingText;
    return (c >> 24) != 1 && (t.ref >> 24) != 1 && (c & 0xFFFFFF) == (t.ref & 0xFFFFFF) && t.mono == monoTarget;
  }
  // Begins the painter on the target; a printer's may write its pages on a
  // thread of its own.
  bool BeginPainter();
  // The line TextOut lays out, its buffers kept from call to call.
  TextRun textRun;

  // Helpers.
  // Begins the painter, or brings its clip and mode up to date. Pending text
  // is drawn first, unless keepText and neither the clip nor the mode changes.
  bool Begin(bool keepText = false);
  void End();
  void ApplyClip();
  void ForgetClip() { clipKnown = false; }
  void ApplyPen();
  void ApplyBrush();
  void ApplyMode();
  QRegion EffectiveClip() const;  // DC device units; empty region with hasAny=false means none
  // The effective clip when it is one rectangle (or there is none: the
  // DC's whole size), without making a region; false for other shapes.
  bool ClipRect(QRect* r) const;
  bool HasAnyClip() const { return a.hasClip || hasSystemClip; }
  QRect clipBox;  // bounds of the effective clip, set with the painter's clip
  void Touch(const QRect& r) {
    // A rectangle with area inside both the clip and the bounds changes
    // nothing: the common case, decided without Qt's out-of-line operators.
    if (boundsOn && !(Within(r, clipBox) && Within(r, bounds))) bounds |= r & clipBox;
    if (a.bitmap && a.bitmap->dibSection) a.bitmap->imageDrawn = true;
  }
  // Whether r has area and lies inside outer (which then has area too).
  static bool Within(const QRect& r, const QRect& outer) {
    return r.width() > 0 && r.height() > 0 && r.left() >= outer.left() && r.top() >= outer.top() &&
           r.right() <= outer.right() && r.bottom() <= outer.bottom();
  }
  void SetTarget(QPaintDevice* dev, QImage* img, QSize sz);

  // Mapping.
  // Inline: every point drawn or converted takes one or two.
  POINT ToDev(int x, int y) const {
    if (a.mapMode == MM_TEXT) return POINT{x - a.wOrg.x + a.vOrg.x, y - a.wOrg.y + a.vOrg.y};
    return POINT{Scale(x - a.wOrg.x, a.vExt.cx, a.wExt.cx) + a.vOrg.x,
                 Scale(y - a.wOrg.y, a.vExt.cy, a.wExt.cy) + a.vOrg.y};
  }
  QPoint ToDevQ(int x, int y) const {
    POINT p = ToDev(x, y);
    return QPoint(p.x, p.y);
  }
  POINT ToLog(int x, int y) const {
    if (a.mapMode == MM_TEXT) return POINT{x - a.vOrg.x + a.wOrg.x, y - a.vOrg.y + a.wOrg.y};
    return POINT{Scale(x - a.vOrg.x, a.wExt.cx, a.vExt.cx) + a.wOrg.x,
                 Scale(y - a.vOrg.y, a.wExt.cy, a.vExt.cy) + a.wOrg.y};
  }
  // Lengths along x or y, by extents only.
  int DevW(int w) const { return a.mapMode == MM_TEXT ? w : Scale(w, std::abs(a.vExt.cx), std::abs(a.wExt.cx)); }
  int DevH(int h) const { return a.mapMode == MM_TEXT ? h : Scale(h, std::abs(a.vExt.cy), std::abs(a.wExt.cy)); }
  int LogW(int w) const { return a.mapMode == MM_TEXT ? w : Scale(w, std::abs(a.wExt.cx), std::abs(a.vExt.cx)); }
  int LogH(int h) const { return a.mapMode == MM_TEXT ? h : Scale(h, std::abs(a.wExt.cy), std::abs(a.vExt.cy)); }
  QRect DevRect(int l, int t, int r, int b) const;  // normalised, right/bottom excluded
  bool Identity() const {
    return a.wOrg.x == 0 && a.wOrg.y == 0 && a.vOrg.x == 0 && a.vOrg.y == 0 && a.wExt.cx == a.vExt.cx &&
           a.wExt.cy == a.vExt.cy;
  }

  QColor Color(COLORREF c) const;  // resolves palette forms and monochrome targets
  const Realized* Font();          // the selected font at this DC's scale
  // The font Font() gave last and what it was realised for: the font's
  // handle (a freed font's handle finds nothing again), the registry's
  // generation, the mapping and the resolution.
  struct FontMemo {
    uintptr_t handle = 0;
    int generation = -1;
    int mapMode = 0, dpiY = 0;
    SIZE wExt{0, 0}, vExt{0, 0};
    const Realized* realized = nullptr;
  } fontMemo;
  QImage* Pixels() { return image; }
};

inline Dc* GetDc(HDC hdc) { return Get<Dc>(hdc, kDc); }
Bitmap* StockBitmap();
Brush* StockBrush(int index);
Pen* StockPen(int index);
FontObj* StockFont(int index);
Palette* StockPalette();
Face* FindFace(const LOGFONT& lf);
void RealizeFont(FontObj* f, int em, int width, Realized& out);
QRgb ToRgb(COLORREF c);
COLORREF FromRgb(QRgb c);
QColor MonoOf(QColor c);
// Generic ternary raster operation onto an image region; src may be null,
// pattern may be null (then patColor is used).
// A source at the DC's scale already (srcInPixels) is read pixel for pixel;
// otherwise it is in device units and stretched to the DC's pixels.
void Rop3(Dc* dc, const QRect& devRect, const QImage* src, QPoint srcOrg, const Brush* pattern, DWORD rop,
          bool srcInPixels = false);
QImage PatternImage(const Dc* dc, const Brush* b);  // 8 x 8 coloured pattern
QBrush MakeQBrush(const Dc* dc, const Brush* b, bool* isNull);
// The colour of MakeQBrush's brush for b: the drawing mode's black or
// white, or the brush's colour on the target.
QColor BrushQColor(const Dc* dc, const Brush* b);
// The colour a brush paints in a DC, before the drawing mode or the target
// changes it.
inline COLORREF BrushColor(const Dc* dc, const Brush* b) {
  return b->dcBrush ? dc->a.dcBrush : b->sysColor >= 0 ? GetSysColor(b->sysColor) : b->color;
}
Brush* BrushOf(HBRUSH h);  // handles and COLOR_* + 1 values
int RegionType(const QRegion& r);
// Decodes text for a font into characters to look up.
std::u32string DecodeText(const char* text, int length, bool symbol);
bool GlyphsFor(const Realized& f, const std::u32string& chars, std::vector<quint32>& glyphs);
}  // namespace pfgdi
