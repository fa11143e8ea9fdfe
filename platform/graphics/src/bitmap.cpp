// Bitmaps, DIBs and DIB sections; block transfers with ternary raster
// operations.
#include <cstring>
#include <mutex>
#include <set>

#include "gdi_internal.h"
#include "platform/graphics_qt.h"

namespace pfgdi {
namespace {

// This is 2^28 pixels, for example 16384 by 16384. At four bytes a pixel in RGB32 that is 1 GiB.
constexpr long long kMaxPixels = 1LL << 28;

// Guards g_dibSections. GdiFlush holds it while it encodes, so the destructor of a section waits
// until the encoding is done. StoreToBits takes no lock itself and can be called with this one
// held.
std::mutex g_dibMutex;
// The set does not own its bitmaps. CreateDIBSection enters a section and ~Bitmap removes it, so
// GdiFlush finds no pointer to a deleted one.
std::set<Bitmap*> g_dibSections;

// The product is formed in long long because two int sides can overflow: 65536 x 65536 is 2^32,
// which would wrap to 0 in 32 bits and pass. 16384 x 16384 is just accepted and 16385 x 16384 is
// refused.
bool SizeOk(long long w, long long h) { return w > 0 && h > 0 && w * h <= kMaxPixels; }

// The standard colour tables of indexed DIBs that GetDIBits writes.
const std::vector<QRgb>& StandardTable(int bits) {
  static const std::vector<QRgb> t1 = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
  static const std::vector<QRgb> t4 = {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
                                       qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(128, 128, 128),
                                       qRgb(192, 192, 192), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
                                       qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
  // The first 216 entries are a 6 x 6 x 6 cube with levels 0, 51, 102, 153, 204 and 255; the
  // colour at levels r, g, b has the index 36r + 6g + b.
  static const std::vector<QRgb> t8 = [] {
    std::vector<QRgb> t;
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b) t.push_back(qRgb(r * 51, g * 51, b * 51));
    // The cube leaves 40 of the 256 entries, which become greys from 8 (i = 0) to 242 (i = 39) in
    // steps of 6.
    for (int i = 0; t.size() < 256; ++i) {
      int v = 8 + i * 6;  // greys between the cube's levels
      if (v % 51 == 0) ++v;
      t.push_back(qRgb(v, v, v));
    }
    return t;
  }();
  return bits == 1 ? t1 : bits == 4 ? t4 : t8;
}

// Linear search for the smallest squared distance in RGB; alpha plays no part. Of equally near
// entries the first wins, so a pixel decoded from the second of two identical table colours is
// encoded with the index of the first. An empty table gives 0.
int Nearest(const std::vector<QRgb>& table, QRgb c) {
  int best = 0;
  long bestD = -1;
  for (size_t i = 0; i < table.size(); ++i) {
    long dr = qRed(table[i]) - qRed(c), dg = qGreen(table[i]) - qGreen(c), db = qBlue(table[i]) - qBlue(c);
    long d = dr * dr + dg * dg + db * db;
    if (bestD < 0 || d < bestD) {
      bestD = d;
      best = (int)i;
      if (d == 0) break;
    }
  }
  return best;
}

// One colour channel of a 16 or 32 bit pixel, found from its mask: 0x03E0 gives shift 5 and bits
// 5. Only the unbroken run of ones from the lowest set bit upwards is counted.
struct MaskField {
  DWORD mask = 0;
  int shift = 0, bits = 0;
  explicit MaskField(DWORD m) : mask(m) {
    // A zero mask must leave here, since the search for the lowest set bit below would never end.
    // bits stays 0, and Get and Put then return 0.
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    while (shift + bits < 32 && ((m >> (shift + bits)) & 1)) ++bits;
  }
  int Get(DWORD v) const {
    if (!bits) return 0;
    DWORD x = (v & mask) >> shift;
    // Narrow fields are scaled to 0..255 with rounding: the 5-bit value 16 gives (16 * 255 + 15) /
    // 31 = 132, and 31 gives 255. Fields of eight bits or more keep their top eight.
    return bits >= 8 ? (int)(x >> (bits - 8)) : (int)((x * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1));
  }
  DWORD Put(int c) const {
    if (!bits) return 0;
    // Narrow fields keep the top bits of the channel, so 132 becomes 132 >> 3 = 16 again and a
    // 5-bit value survives Get followed by Put. Wider fields get zeros in their low bits.
    DWORD x = bits >= 8 ? ((DWORD)c << (bits - 8)) : (DWORD)c >> (8 - bits);
    return (x << shift) & mask;
  }
};

// The layout of a DIB described by its header.
struct DibFormat {
  // The height is kept positive; the sign that the header uses for the row order lives in topDown.
  int width = 0, height = 0;  // height > 0
  bool topDown = false;
  int bits = 0;
  // Bytes from one stored line to the next, including the padding at the end of the line.
  DWORD stride = 0;
  DWORD masks[3]{0, 0, 0};
  // Empty above 8 bits. For indexed depths ReadFormat and SectionFormat make it exactly 1 << bits
  // entries long, which lets DecodeRow index it without a check.
  std::vector<QRgb> table;
  // Set as the last step of reading a header; after each early return it is still false, so
  // callers test it before they use the other fields.
  bool ok = false;
};

// Checks the header first and reads what follows it only after that. The caller's memory must hold
// the masks or colours that the header announces, as their length cannot be checked here. dc
// matters only for DIB_PAL_COLORS and may be null.
DibFormat ReadFormat(const BITMAPINFO* info, UINT usage, const Dc* dc) {
  DibFormat f;
  if (!info) return f;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1) return f;
  if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) return f;  // compressed DIBs are not read
  int bits = h.biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return f;
  if (h.biCompression == BI_BITFIELDS && bits != 16 && bits != 32) return f;
  // Negated in long long because the most negative 32-bit height has no positive counterpart in 32
  // bits. It becomes 2147483648, which SizeOk refuses at any width, so the cast to int further
  // down loses nothing.
  long long hh = h.biHeight < 0 ? -(long long)h.biHeight : h.biHeight;
  if (!SizeOk(h.biWidth, hh)) return f;
  f.width = h.biWidth;
  f.height = (int)hh;
  f.topDown = h.biHeight < 0;
  f.bits = bits;
  f.stride = PfDibStride(h.biWidth, (WORD)bits);
  const uint8_t* after = reinterpret_cast<const uint8_t*>(info) + h.biSize;
  if (h.biCompression == BI_BITFIELDS) {
    std::memcpy(f.masks, after, sizeof f.masks);
  } else if (bits == 16) {
    // A 16-bit DIB without its own masks is 5-5-5: five bits a channel, with the top bit unused.
    f.masks[0] = 0x7C00;
    f.masks[1] = 0x03E0;
    f.masks[2] = 0x001F;
  } else if (bits == 32) {
    f.masks[0] = 0xFF0000;
    f.masks[1] = 0xFF00;
    f.masks[2] = 0xFF;
  }
  if (bits <= 8) {
    // biClrUsed of 0 means a full table. A larger count than the depth allows is cut: a 4-bit DIB
    // that claims 300 colours has 16 read.
    int n = h.biClrUsed ? (int)std::min<DWORD>(h.biClrUsed, 1u << bits) : 1 << bits;
    for (int i = 0; i < n; ++i) {
      if (usage == DIB_PAL_COLORS) {
        // With DIB_PAL_COLORS the table holds 16-bit indices into the DC's palette in place of
        // colours. An index past the palette's end takes entry 0, and without a DC or a selected
        // palette the stock palette is used.
        WORD idx = reinterpret_cast<const WORD*>(after)[i];
        const Palette* p = dc && dc->a.palette ? dc->a.palette : StockPalette();
        const PALETTEENTRY& e = p->entries[idx < p->entries.size() ? idx : 0];
        f.table.push_back(qRgb(e.peRed, e.peGreen, e.peBlue));
      } else {
        const RGBQUAD& q = reinterpret_cast<const RGBQUAD*>(after)[i];
        f.table.push_back(qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue));
      }
    }
    // Short tables are filled up with black. An 8-bit DIB with ten colours gets 246 more entries,
    // so a pixel value of 200 reads black and not memory behind the table.
    f.table.resize(1u << bits, qRgb(0, 0, 0));
  }
  f.ok = true;
  return f;
}

// Decodes one DIB row into RGB32 pixels.
void DecodeRow(const DibFormat& f, const uint8_t* row, QRgb* out) {
  switch (f.bits) {
    case 1:
      // The leftmost pixel sits in the highest bit of its byte: pixel 10 is bit 5 of byte 1.
      for (int x = 0; x < f.width; ++x) out[x] = f.table[(row[x >> 3] >> (7 - (x & 7))) & 1];
      break;
    case 4:
      // Two pixels share a byte, the even one in the high half and the odd one in the low half.
      for (int x = 0; x < f.width; ++x) out[x] = f.table[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15];
      break;
    case 8:
      for (int x = 0; x < f.width; ++x) out[x] = f.table[row[x]];
      break;
    case 16: {
      MaskField r(f.masks[0]), g(f.masks[1]), b(f.masks[2]);
      for (int x = 0; x < f.width; ++x) {
        DWORD v = row[2 * x] | (row[2 * x + 1] << 8);
        out[x] = qRgb(r.Get(v), g.Get(v), b.Get(v));
      }
      break;
    }
    case 24:
      for (int x = 0; x < f.width; ++x) out[x] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
      break;
    case 32: {
      MaskField r(f.masks[0]), g(f.masks[1]), b(f.masks[2]);
      for (int x = 0; x < f.width; ++x) {
        DWORD v;
        // Copied rather than read through a pointer, because the caller's bits need not be aligned
        // for a DWORD. The masks pick the channels and qRgb makes the result opaque, so a fourth
        // byte in the pixel is dropped.
        std::memcpy(&v, row + 4 * x, 4);
        out[x] = qRgb(r.Get(v), g.Get(v), b.Get(v));
      }
      break;
    }
  }
}

// The reverse of DecodeRow for the same format. Indexed depths search the whole table for each
// pixel and are the slow case; colours that are not in the table come back changed.
void EncodeRow(const DibFormat& f, const QRgb* in, uint8_t* row) {
  // The 1 and 4 bit cases OR their pixels into the bytes, so old contents must be gone first. It
  // also makes the padding bytes zero.
  std::memset(row, 0, f.stride);
  switch (f.bits) {
    case 1:
    case 4:
    case 8: {
      for (int x = 0; x < f.width; ++x) {
        int i = Nearest(f.table, in[x]);
        if (f.bits == 8)
          row[x] = (uint8_t)i;
        else if (f.bits == 4)
          row[x >> 1] |= (uint8_t)(i << ((x & 1) ? 0 : 4));
        else
          row[x >> 3] |= (uint8_t)(i << (7 - (x & 7)));
      }
      break;
    }
    case 16: {
      MaskField r(f.masks[0]), g(f.masks[1]), b(f.masks[2]);
      for (int x = 0; x < f.width; ++x) {
        DWORD v = r.Put(qRed(in[x])) | g.Put(qGreen(in[x])) | b.Put(qBlue(in[x]));
        row[2 * x] = (uint8_t)v;
        row[2 * x + 1] = (uint8_t)(v >> 8);
      }
      break;
    }
    case 24:
      for (int x = 0; x < f.width; ++x) {
        row[3 * x] = (uint8_t)qBlue(in[x]);
        row[3 * x + 1] = (uint8_t)qGreen(in[x]);
        row[3 * x + 2] = (uint8_t)qRed(in[x]);
      }
      break;
    case 32: {
      MaskField r(f.masks[0]), g(f.masks[1]), b(f.masks[2]);
      for (int x = 0; x < f.width; ++x) {
        DWORD v = r.Put(qRed(in[x])) | g.Put(qGreen(in[x])) | b.Put(qBlue(in[x]));
        std::memcpy(row + 4 * x, &v, 4);
      }
      break;
    }
  }
}

// The image row (top-down) of DIB scan line `line` (counted as the DIB stores them).
int ImageRow(const DibFormat& f, int line) { return f.topDown ? line : f.height - 1 - line; }

// A monochrome bitmap is held as RGB32 as well, in black and white with the mono flag set. The
// caller checks the size with SizeOk beforehand and passes the result to Register to get a handle
// for it.
Bitmap* NewBitmap(int w, int h, bool mono) {
  Bitmap* b = new Bitmap;
  b->image = QImage(w, h, QImage::Format_RGB32);
  b->image.fill(mono ? Qt::black : Qt::black);
  b->mono = mono;
  b->bitsPixel = mono ? 1 : 32;
  return b;
}

// bits must hold height times stride bytes, counted from the first stored line. Callers that want
// only some of the lines pass a format with a smaller height and a pointer moved forward.
QImage DecodeDib(const DibFormat& f, const void* bits) {
  QImage img(f.width, f.height, QImage::Format_RGB32);
  const uint8_t* p = static_cast<const uint8_t*>(bits);
  for (int line = 0; line < f.height; ++line)
    DecodeRow(f, p + (size_t)line * f.stride, reinterpret_cast<QRgb*>(img.scanLine(ImageRow(f, line))));
  return img;
}

}  // namespace

// Builds the layout again from what CreateDIBSection stored. Nothing is checked, because only a
// header accepted by ReadFormat gets there, and its default masks have already been filled in.
DibFormat SectionFormat(const Bitmap* b) {
  DibFormat f;
  f.width = b->dibHeader.biWidth;
  f.height = std::abs(b->dibHeader.biHeight);
  f.topDown = b->dibHeader.biHeight < 0;
  f.bits = b->dibHeader.biBitCount;
  f.stride = PfDibStride(f.width, (WORD)f.bits);
  std::memcpy(f.masks, b->dibMasks, sizeof f.masks);
  for (const RGBQUAD& q : b->dibColors) f.table.push_back(qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue));
  if (f.bits <= 8) f.table.resize(1u << f.bits, qRgb(0, 0, 0));
  f.ok = true;
  return f;
}

// A dense bitmap has more image pixels than units, the size the program knows. This gives one
// pixel per unit, for callers that count in units. Other bitmaps return their image itself, which
// Qt shares until one side is written.
QImage Bitmap::UnitImage() const {
  if (!Dense()) return image;
  const qreal k = image.devicePixelRatio();
  QImage out(units, QImage::Format_RGB32);
  // Each unit reads the pixel at its middle: at a scale of 1.5 a unit's
  // first pixel may be the last of the unit before it.
  for (int y = 0; y < units.height(); ++y) {
    // At a scale of 1.5, unit 1 reads pixel (int)(1.5 * 1.5) = 2. Taking its first pixel would
    // give (int)(1 * 1.5) = 1, which PutUnits fills from unit 0.
    const int py = std::min(image.height() - 1, (int)((y + 0.5) * k));
    const QRgb* in = reinterpret_cast<const QRgb*>(image.constScanLine(py));
    QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < units.width(); ++x) line[x] = in[std::min(image.width() - 1, (int)((x + 0.5) * k))];
  }
  return out;
}

// The way back from UnitImage: each pixel takes the unit in which it begins. At 1.5, pixels 0 and
// 1 come from unit 0, pixel 2 from unit 1 and pixel 3 from unit 2. All pixels are rewritten, so
// finer detail drawn before is lost. unit must be RGB32.
void Bitmap::PutUnits(const QImage& unit) {
  const qreal k = image.devicePixelRatio();
  for (int y = 0; y < image.height(); ++y) {
    const QRgb* in = reinterpret_cast<const QRgb*>(unit.constScanLine(std::min(unit.height() - 1, (int)(y / k))));
    QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) line[x] = in[std::min(unit.width() - 1, (int)(x / k))];
  }
}

// Encodes the whole image into the memory that the program sees. Afterwards both copies agree,
// which clearing imageDrawn records. At low depths the bits hold only the nearest table colours.
void Bitmap::StoreToBits() {
  if (!dibSection) return;
  DibFormat f = SectionFormat(this);
  for (int line = 0; line < f.height; ++line)
    EncodeRow(f, reinterpret_cast<const QRgb*>(image.constScanLine(ImageRow(f, line))),
              dibBits.data() + (size_t)line * f.stride);
  imageDrawn = false;
}

// A section exists twice: dibBits, which the program writes through its pointer, and image, on
// which DCs draw. imageDrawn tells that the image is the newer one. Writes through the pointer
// leave no trace, so without that flag the bits are taken as newer and decoded on each call.
void Bitmap::SyncFromBits() {
  if (!dibSection) return;
  // Drawing that has not reached the bits is stored first, or the decoding below would replace it
  // with older pixels.
  if (imageDrawn) StoreToBits();
  DibFormat f = SectionFormat(this);
  // Written in place: a DC may be painting on this image.
  for (int line = 0; line < f.height; ++line)
    DecodeRow(f, dibBits.data() + (size_t)line * f.stride, reinterpret_cast<QRgb*>(image.scanLine(ImageRow(f, line))));
}

// ---------------------------------------------------------------------------
// Ternary raster operations.
namespace {
// The code is a truth table: bit i is the result where i is made of the pattern bit (4), the
// source bit (2) and the destination bit (1). 0xCC has bits 2, 3, 6 and 7 set, exactly those with
// the source bit, so it yields the source. The masks work on all 32 bit positions at once; alpha
// is then forced to opaque.
inline QRgb Ternary(uint8_t rop, QRgb p, QRgb s, QRgb d) {
  uint32_t r = 0;
  for (int i = 0; i < 8; ++i) {
    if (!((rop >> i) & 1)) continue;
    r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  return r | 0xFF000000u;
}

// d = s made opaque, two pixels a step (the copy of a window's picture to
// the screen is the commonest raster operation). d and s never overlap.
inline void CopyOpaque(QRgb* d, const QRgb* s, int n) {
  const uint64_t opaque = 0xFF000000FF000000ull;
  int x = 0;
  for (; x + 2 <= n; x += 2) {
    uint64_t two;
    // Copied through memcpy because a row may start at any pixel, so eight-byte alignment is not
    // given.
    std::memcpy(&two, s + x, sizeof two);
    two |= opaque;
    std::memcpy(d + x, &two, sizeof two);
  }
  // An odd count leaves one pixel: five are two steps of two and this one.
  if (x < n) d[x] = s[x] | 0xFF000000u;
}

// The source matters when flipping its bit changes some result, so the table's entries with the
// source bit are compared with those without it. 0xCC gives 0x33 against 0, which differs; 0xF0
// gives 0x30 on both sides, so no source is needed.
bool UsesSource(uint8_t rop) { return ((rop >> 2) & 0x33) != (rop & 0x33); }
// The same test for the pattern bit, high half against low half: 0xF0 gives 0x0F against 0 and
// uses the pattern, 0x55 gives 5 on both sides and does not.
bool UsesPattern(uint8_t rop) { return ((rop >> 4) & 0x0F) != (rop & 0x0F); }

// Gives either one colour, with isSolid set and a null image returned, or a tile that the callers
// index with & 7 both ways. A missing or null brush counts as solid black.
QImage PatternOf(const Dc* dc, const Brush* b, QRgb* solid, bool* isSolid) {
  *isSolid = false;
  if (!b || b->style == BS_NULL) {
    *isSolid = true;
    *solid = 0xFF000000u;
    return QImage();
  }
  if (b->style == BS_PATTERN) return PatternImage(dc, b);
  // The colour is looked up at the time of drawing: the DC's own brush colour first, then a system
  // colour, then the one stored in the brush.
  COLORREF c = b->dcBrush ? dc->a.dcBrush : b->sysColor >= 0 ? GetSysColor(b->sysColor) : b->color;
  if (b->style == BS_HATCHED) {
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(dc->Color(dc->a.bk));
    QPainter p(&img);
    bool n;
    Dc tmp;  // MakeQBrush reads only the attributes
    tmp.a = dc->a;
    // The tile is painted plainly. Mixing with the destination is the ternary operation's work, so
    // the DC's own drawing mode must not enter here.
    tmp.a.rop2 = R2_COPYPEN;
    tmp.monoTarget = dc->monoTarget;
    p.fillRect(img.rect(), MakeQBrush(&tmp, b, &n));
    tmp.a = DcAttrs();
    return img;
  }
  *isSolid = true;
  *solid = dc->Color(c).rgb();
  return QImage();
}
}  // namespace

namespace {
// Rop3 on a dense image: the same operation on the pixels under the device
// rectangle; the pattern keeps its size in device units.
void Rop3Scaled(Dc* dc, const QRect& devRect, const QImage* src, QPoint srcOrg, const Brush* pattern, DWORD rop,
                bool srcInPixels) {
  uint8_t code = (uint8_t)(rop >> 16);
  if (!pattern) pattern = dc->a.brush;
  QRegion area = QRegion(devRect & QRect(QPoint(0, 0), dc->size));
  if (dc->HasAnyClip()) area &= dc->EffectiveClip();
  if (area.isEmpty()) return;
  const qreal k = dc->scale;
  const QPoint o = dc->origin;
  const QRect pdev = dc->ToPix(devRect.translated(o));
  QImage& img = *dc->image;
  QImage source;
  bool useSrc = UsesSource(code) && src;
  if (useSrc) {
    // A source already in destination pixels is used where it is. One in units is cut out and
    // stretched to the pixel size of the target, after which its origin is (0, 0).
    source = srcInPixels ? *src : src->copy(QRect(srcOrg, devRect.size())).scaled(pdev.size());
    if (source.format() != QImage::Format_RGB32 && source.format() != QImage::Format_ARGB32 &&
        source.format() != QImage::Format_ARGB32_Premultiplied)
      source = source.convertToFormat(QImage::Format_RGB32);
  }
  QPoint sOrg = useSrc && srcInPixels ? srcOrg : QPoint();
  bool usePat = UsesPattern(code);
  QRgb solid = 0;
  bool isSolid = true;
  QImage pat;
  if (usePat) pat = PatternOf(dc, pattern, &solid, &isSolid);
  const int bx = dc->a.brushOrg.x, by = dc->a.brushOrg.y;
  QRegion pixels;
  // Each rectangle of the clipped area is converted to pixels by itself. Keeping the union within
  // pdev, below, keeps the reads inside the source, which covers just that rectangle.
  for (const QRect& r : area) pixels += dc->ToPix(r.translated(o));
  pixels &= QRegion(img.rect() & pdev);
  for (const QRect& r : pixels) {
    for (int y = r.top(); y <= r.bottom(); ++y) {
      QRgb* d = reinterpret_cast<QRgb*>(img.scanLine(y));
      const QRgb* s = useSrc ? reinterpret_cast<const QRgb*>(source.constScanLine(y - pdev.top() + sOrg.y())) +
                                   (sOrg.x() - pdev.left())
                             : nullptr;
      // Pixels are turned back into units to find the pattern position: at a scale of 2, pixels 6
      // and 7 both give unit 3, so the pattern grows with the density. floor keeps this right for
      // positions below zero.
      int uy = (int)std::floor(y / k) - o.y();
      const QRgb* pline =
          (!isSolid && usePat) ? reinterpret_cast<const QRgb*>(pat.constScanLine((uy - by) & 7)) : nullptr;
      for (int x = r.left(); x <= r.right(); ++x) {
        int ux = (int)std::floor(x / k) - o.x();
        QRgb pv = usePat ? (pline ? pline[(ux - bx) & 7] : solid) : 0;
        QRgb sv = s ? s[x] : 0;
        d[x] = code == 0xCC ? (sv | 0xFF000000u) : Ternary(code, pv, sv, d[x]);
      }
    }
  }
  dc->Touch(devRect);
}
}  // namespace

// devRect is in device units. The caller must have made the DC ready with BeginPixels or Begin.
// There are three ways from here: dense images go to Rop3Scaled, devices without an image are
// drawn with QPainter, and other images are worked row by row below.
void Rop3(Dc* dc, const QRect& devRect, const QImage* src, QPoint srcOrg, const Brush* pattern, DWORD rop,
          bool srcInPixels) {
  uint8_t code = (uint8_t)(rop >> 16);
  if (devRect.isEmpty()) return;
  if (dc->image && dc->scale != 1.0) {
    Rop3Scaled(dc, devRect, src, srcOrg, pattern, rop, srcInPixels);
    return;
  }
  // StretchBlt, PatBlt and DrawDib pass no pattern, which means the brush selected in the DC.
  if (!pattern) pattern = dc->a.brush;
  if (!dc->image) {
    // Other devices (PDF): copies and fills only.
    if (!dc->Begin()) return;
    Painter& p = dc->painter;
    p.setCompositionMode(QPainter::CompositionMode_Source);
    // The painter's composition mode was just changed behind the DC's back, and this flag marks it
    // as out of date.
    dc->dirtyMode = true;
    if (code == 0xCC && src)
      p.drawImage(devRect.topLeft(), *src, QRect(srcOrg, devRect.size()));
    else if (code == 0x33 && src)
      p.drawImage(devRect.topLeft(), src->copy(QRect(srcOrg, devRect.size())).convertToFormat(QImage::Format_RGB32),
                  QRect());
    else if (code == 0xF0) {
      bool n;
      QBrush q = MakeQBrush(dc, pattern, &n);
      if (!n) p.fillRect(devRect, q);
    } else if (code == 0x00)
      p.fillRect(devRect, Qt::black);
    else if (code == 0xFF)
      p.fillRect(devRect, Qt::white);
    dc->Touch(devRect);
    return;
  }
  // The program may have written to the section through its pointer. Without decoding first, the
  // operation would mix with old pixels, and a later StoreToBits would put those old pixels over
  // the program's writes.
  if (dc->a.bitmap && dc->a.bitmap->dibSection && !dc->a.bitmap->imageDrawn) dc->a.bitmap->SyncFromBits();
  // Without a clip, or with a clip of one rectangle, the area is one
  // rectangle: no region is built for it.
  QRect inside = devRect & QRect(QPoint(0, 0), dc->size);
  QRect clipRect;
  const bool oneRect = dc->ClipRect(&clipRect);
  if (oneRect && dc->HasAnyClip()) inside &= clipRect;
  QRegion area;
  if (!oneRect) area = QRegion(inside) & dc->EffectiveClip();
  if (oneRect ? inside.isEmpty() : area.isEmpty()) return;
  const QRect* rects = oneRect ? &inside : area.begin();
  const QRect* rectsEnd = oneRect ? &inside + 1 : area.end();
  bool useSrc = UsesSource(code) && src;
  bool usePat = UsesPattern(code);
  QRgb solid = 0;
  bool isSolid = true;
  QImage pat;
  // A two-colour pattern (the halftone of focus rings and trackers) is
  // coloured into a table here: no image is made for each call.
  QRgb monoRows[8][8];
  // The table is filled by reading 8 x 8 pixels as QRgb, so the pattern must be at least that
  // large and in RGB32. Other patterns go through PatternOf.
  const bool mono = usePat && pattern && pattern->style == BS_PATTERN && pattern->monoPattern &&
                    pattern->pattern.width() >= 8 && pattern->pattern.height() >= 8 &&
                    pattern->pattern.format() == QImage::Format_RGB32;
  if (mono) {
    const QRgb fg = dc->Color(dc->a.text).rgb(), bg = dc->Color(dc->a.bk).rgb();
    for (int y = 0; y < 8; ++y) {
      const QRgb* line = reinterpret_cast<const QRgb*>(pattern->pattern.constScanLine(y));
      // Black pattern pixels take the DC's text colour and the others its background colour, the
      // platform's rule for monochrome brushes.
      for (int x = 0; x < 8; ++x) monoRows[y][x] = (line[x] & 0xFFFFFF) ? bg : fg;
    }
    isSolid = false;
  } else if (usePat) {
    pat = PatternOf(dc, pattern, &solid, &isSolid);
  }
  const int ox = dc->origin.x(), oy = dc->origin.y();
  const int bx = dc->a.brushOrg.x, by = dc->a.brushOrg.y;
  QImage& img = *dc->image;
  // The lines are found from the first one (scanLine would look at the
  // image's sharing once a line).
  uchar* const dstBits = img.bits();
  const qsizetype dstStride = img.bytesPerLine();
  const uchar* const srcBits = useSrc ? src->constBits() : nullptr;
  const qsizetype srcStride = useSrc ? src->bytesPerLine() : 0;
  for (const QRect* it = rects; it != rectsEnd; ++it) {
    const QRect& r = *it;
    for (int y = r.top(); y <= r.bottom(); ++y) {
      QRgb* d = reinterpret_cast<QRgb*>(dstBits + (y + oy) * dstStride) + ox;
      // The pointer is shifted so that source and destination share the index x. With
      // devRect.left() at 100 and srcOrg.x() at 20 it is moved by -80, so s[100] is source pixel
      // 20. A clip that starts at 110 then reads pixel 30 without further arithmetic.
      const QRgb* s = useSrc ? reinterpret_cast<const QRgb*>(srcBits + (y - devRect.top() + srcOrg.y()) * srcStride) +
                                   (srcOrg.x() - devRect.left())
                             : nullptr;
      // The pattern is anchored to the brush origin and not to the rectangle, so neighbouring
      // fills join without a seam. & 7 also wraps negative distances: y = 0 with an origin of 2
      // gives row 6.
      const QRgb* pline = (!isSolid && usePat) ? (mono ? monoRows[(y - by) & 7]
                                                       : reinterpret_cast<const QRgb*>(pat.constScanLine((y - by) & 7)))
                                               : nullptr;
      int x0 = r.left(), x1 = r.right();
      switch (code) {
        case 0xCC:  // SRCCOPY
          if (s)
            CopyOpaque(d + x0, s + x0, x1 - x0 + 1);
          else
            for (int x = x0; x <= x1; ++x) d[x] |= 0xFF000000u;
          break;
        case 0x55:  // DSTINVERT
          // Applied twice this restores the colours, since alpha is set again each time.
          for (int x = x0; x <= x1; ++x) d[x] = ~d[x] | 0xFF000000u;
          break;
        case 0x00:
          for (int x = x0; x <= x1; ++x) d[x] = 0xFF000000u;
          break;
        case 0xFF:
          for (int x = x0; x <= x1; ++x) d[x] = 0xFFFFFFFFu;
          break;
        case 0xF0:  // PATCOPY: the pattern alone, as Ternary gives it
          if (pline)
            for (int x = x0; x <= x1; ++x) d[x] = pline[(x - bx) & 7] | 0xFF000000u;
          else
            for (int x = x0; x <= x1; ++x) d[x] = solid | 0xFF000000u;
          break;
        default:
          for (int x = x0; x <= x1; ++x) {
            // An operand that the code does not use is passed as 0. The result cannot depend on
            // it, as UsesPattern and UsesSource have shown.
            QRgb pv = usePat ? (pline ? pline[(x - bx) & 7] : solid) : 0;
            QRgb sv = s ? s[x] : 0;
            d[x] = Ternary(code, pv, sv, d[x]);
          }
          break;
      }
    }
  }
  dc->Touch(devRect);
}

// ---------------------------------------------------------------------------
namespace {

bool NeedsSource(DWORD rop) { return UsesSource((uint8_t)(rop >> 16)); }

// Ready for Rop3: an image is written pixel by pixel, so no painter is begun
// for it (a painter already drawing is brought up to date); only the clip's
// bounds that Touch uses must be current. Other devices begin their painter.
bool BeginPixels(Dc* dc) {
  if (!dc->image || dc->painter.isActive()) return dc->Begin();
  if (dc->image->isNull()) return false;
  // Only the bounds are worked out. dirtyClip stays set, because no painter has been given the
  // clip here.
  if (dc->dirtyClip)
    dc->clipBox = dc->HasAnyClip() ? dc->EffectiveClip().boundingRect() & QRect(QPoint(0, 0), dc->size)
                                   : QRect(QPoint(0, 0), dc->size);
  return true;
}

// A copy between two images in the same pixels, neither scaled, mirrored
// nor converted, with the source rectangle inside the source: the source's
// pixels are read where they are, without copying them out first.
bool DirectSource(Dc* src, Dc* dst, const QRect& s, const QRect& d, bool mirror) {
  // The two images must differ because CopyOpaque allows no overlap. Monochrome on either side
  // needs its colours converted, and a rectangle that reaches outside the source needs black
  // there; both are left to SourceImage. The caller has checked that src->image is not null.
  return !mirror && dst->image && src->image != dst->image && src->scale == 1.0 && dst->scale == 1.0 &&
         s.size() == d.size() && !src->monoTarget && !dst->monoTarget && src->image->format() == QImage::Format_RGB32 &&
         (s & QRect(QPoint(0, 0), src->size)) == s &&
         QRect(QPoint(0, 0), src->image->size()).contains(s.translated(src->origin));
}

// A copy within one image (a scroll moving a picture over itself), in the
// same pixels and unclipped or clipped to one rectangle: the rows are moved
// in place, in the order that reads each before it is overwritten. False
// when the copy is not of that kind.
bool MoveWithin(Dc* src, Dc* dst, const QRect& s, const QRect& d, DWORD rop, bool mirror) {
  // Only the plain copy can be done by moving rows; other operations combine source and
  // destination. A rectangle that leaves the source is refused too, as what lies outside must read
  // black.
  if (rop != SRCCOPY || mirror || !dst->image || src->image != dst->image || src->scale != 1.0 || dst->scale != 1.0 ||
      s.size() != d.size() || src->monoTarget || dst->monoTarget || dst->image->format() != QImage::Format_RGB32 ||
      (s & QRect(QPoint(0, 0), src->size)) != s)
    return false;
  QImage& img = *dst->image;
  const QRect bounds(QPoint(0, 0), img.size());
  if (!bounds.contains(s.translated(src->origin))) return false;
  QRect inside = d & QRect(QPoint(0, 0), dst->size);
  QRect clip;
  // With a clip of several rectangles, moving one could overwrite the source of the next. That
  // case goes to SourceImage, which copies the source out first.
  if (!dst->ClipRect(&clip)) return false;
  if (dst->HasAnyClip()) inside &= clip;
  inside &= bounds.translated(-dst->origin);
  // With nothing visible the copy counts as done, so the caller does not try the slower ways.
  if (inside.isEmpty()) {
    dst->Touch(d);
    return true;
  }
  if (src->a.bitmap && src->a.bitmap->dibSection && !src->a.bitmap->imageDrawn) src->a.bitmap->SyncFromBits();
  // Pixel positions of the first row and column, target and source.
  const int dx = inside.left() + dst->origin.x(), dy = inside.top() + dst->origin.y();
  // What the clip takes from the target's left and top is skipped in the source too. For a scroll
  // up by 10 with d.top() at 0 and s.top() at 10, a clip from 20 gives dy = 20 and sy = 30 when
  // the origins are zero.
  const int sx = inside.left() - d.left() + s.left() + src->origin.x();
  const int sy = inside.top() - d.top() + s.top() + src->origin.y();
  uchar* const bits = img.bits();
  const qsizetype stride = img.bytesPerLine();
  const size_t bytes = (size_t)inside.width() * sizeof(QRgb);
  const int rows = inside.height();
  // Downwards the rows go from the bottom up, so none is read after it is
  // written; memmove does the same within a row.
  const bool up = sy < dy;
  for (int i = 0; i < rows; ++i) {
    // With three rows the order is 2, 1, 0 when the picture moves down and 0, 1, 2 otherwise.
    const int row = up ? rows - 1 - i : i;
    std::memmove(bits + (qsizetype)(dy + row) * stride + (qsizetype)dx * sizeof(QRgb),
                 bits + (qsizetype)(sy + row) * stride + (qsizetype)sx * sizeof(QRgb), bytes);
  }
  dst->Touch(d);
  return true;
}

// The same between two images of one whole-number density (a dense back
// buffer to its window): pixel for pixel.
bool DirectDense(Dc* src, Dc* dst, const QRect& s, const QRect& d, bool mirror) {
  // The density must be whole so that each unit covers the same number of pixels wherever it lies;
  // at 1.5 the edge of a unit can fall inside a pixel. Both DCs must have the same density, or
  // pixels would not match one to one.
  return !mirror && dst->image && src->image != dst->image && src->scale != 1.0 && src->scale == dst->scale &&
         src->scale == std::floor(src->scale) && s.size() == d.size() && !src->monoTarget && !dst->monoTarget &&
         src->image->format() == QImage::Format_RGB32 && (s & QRect(QPoint(0, 0), src->size)) == s &&
         QRect(QPoint(0, 0), src->image->size()).contains(src->ToPix(s.translated(src->origin)));
}

// Source pixels of a DC as they should reach the destination: the rectangle
// copied out (so the same bitmap can be both), stretched, mirrored and
// converted between monochrome and colour with the DCs' colours.
QImage SourceImage(Dc* src, Dc* dst, QRect sRect, QSize dSize, bool mirrorX, bool mirrorY) {
  if (src->a.bitmap && src->a.bitmap->dibSection && !src->a.bitmap->imageDrawn) src->a.bitmap->SyncFromBits();
  // Dense images are read and written in their pixels.
  QRect inside = sRect & QRect(QPoint(0, 0), src->size);
  if (src->scale != 1.0) {
    sRect = src->ToPix(sRect);
    inside = src->ToPix(inside);
  }
  // The DC's origin is converted to pixels through a rectangle of one unit, and its corner is
  // used. copy() makes separate pixels, so the destination may be the very same image. The
  // rectangle may reach beyond the image; the part outside the DC is blackened below.
  QImage sub = src->image->copy(sRect.translated(src->ToPix(QRect(src->origin, QSize(1, 1))).topLeft()));
  sub.setDevicePixelRatio(1.0);
  if (sub.format() != QImage::Format_RGB32) sub = sub.convertToFormat(QImage::Format_RGB32);
  // Outside the source reads black.
  if (inside != sRect) {
    for (int y = 0; y < sub.height(); ++y) {
      QRgb* line = reinterpret_cast<QRgb*>(sub.scanLine(y));
      for (int x = 0; x < sub.width(); ++x)
        if (!inside.contains(sRect.left() + x, sRect.top() + y)) line[x] = 0xFF000000u;
    }
  }
  // dSize is in the destination's pixels. HALFTONE asks for smooth scaling; the other stretch
  // modes take the nearest pixel and add no new colours.
  if (sub.size() != dSize)
    sub = sub.scaled(dSize, Qt::IgnoreAspectRatio,
                     dst->a.stretchMode == HALFTONE ? Qt::SmoothTransformation : Qt::FastTransformation);
  if (mirrorX || mirrorY) sub = sub.mirrored(mirrorX, mirrorY);
  if (src->monoTarget && !dst->monoTarget) {
    QRgb fg = dst->Color(dst->a.text).rgb(), bg = dst->Color(dst->a.bk).rgb();
    for (int y = 0; y < sub.height(); ++y) {
      QRgb* line = reinterpret_cast<QRgb*>(sub.scanLine(y));
      for (int x = 0; x < sub.width(); ++x) line[x] = (line[x] & 0xFFFFFF) ? bg : fg;
    }
  } else if (!src->monoTarget && dst->monoTarget) {
    // Going to monochrome, pixels of exactly the source DC's background colour become white and
    // the rest black. This is how a mask is made: with the background set to a picture's key
    // colour, the key areas come out white.
    QRgb bk = src->Color(src->a.bk).rgb() & 0xFFFFFF;
    for (int y = 0; y < sub.height(); ++y) {
      QRgb* line = reinterpret_cast<QRgb*>(sub.scanLine(y));
      for (int x = 0; x < sub.width(); ++x) line[x] = (line[x] & 0xFFFFFF) == bk ? 0xFFFFFFFFu : 0xFF000000u;
    }
  }
  return sub;
}

// Destination rectangle in device units; reports mirroring by negative size.
QRect DestRect(Dc* dc, int x, int y, int w, int h, bool* flipX, bool* flipY) {
  // Both corners are mapped, so a negative size and a mapping that runs backwards are treated
  // alike. With plain mapping, x = 100 and w = -50 give corners 100 and 50: a rectangle from 50,
  // 50 wide, with flipX set.
  POINT p1 = dc->ToDev(x, y), p2 = dc->ToDev(x + w, y + h);
  *flipX = p2.x < p1.x;
  *flipY = p2.y < p1.y;
  return QRect(QPoint(std::min(p1.x, p2.x), std::min(p1.y, p2.y)), QSize(std::abs(p2.x - p1.x), std::abs(p2.y - p1.y)));
}

}  // namespace
}  // namespace pfgdi

using namespace pfgdi;

// Tries the cheap ways first: moving rows within one image, reading the source in place, then the
// same for dense images. What none of them takes is copied out and converted by SourceImage. An
// operation without a source never looks at hsrc, which may then be null.
BOOL StretchBlt(HDC hdest, int x, int y, int w, int h, HDC hsrc, int xs, int ys, int ws, int hs, DWORD rop) {
  Dc* dst = GetDc(hdest);
  if (!dst) return FALSE;
  bool fx, fy;
  QRect d = DestRect(dst, x, y, w, h, &fx, &fy);
  if (!NeedsSource(rop)) {
    if (!BeginPixels(dst)) return FALSE;
    Rop3(dst, d, nullptr, QPoint(), nullptr, rop);
    return TRUE;
  }
  Dc* src = GetDc(hsrc);
  if (!src || !src->image) return FALSE;
  if (!BeginPixels(dst)) return FALSE;
  bool sfx, sfy;
  QRect s = DestRect(src, xs, ys, ws, hs, &sfx, &sfy);
  // An empty rectangle is a success with nothing to draw.
  if (d.isEmpty() || s.isEmpty()) return TRUE;
  // Two DCs can draw on one image. The source's painter is ended so that it is not active on
  // pixels that are about to be written directly.
  if (src->image == dst->image && src != dst) src->End();
  // Mirroring is passed as a difference: when source and target are both flipped in a direction,
  // the two cancel out and the pixels can still be copied straight.
  if (MoveWithin(src, dst, s, d, rop, fx != sfx || fy != sfy)) return TRUE;
  if (DirectSource(src, dst, s, d, fx != sfx || fy != sfy)) {
    // Rop3 brings only the destination's section up to date. SourceImage does it for the source on
    // the slow way, so here it has to be done separately.
    if (src->a.bitmap && src->a.bitmap->dibSection && !src->a.bitmap->imageDrawn) src->a.bitmap->SyncFromBits();
    Rop3(dst, d, src->image, s.topLeft() + src->origin, nullptr, rop);
    return TRUE;
  }
  if (DirectDense(src, dst, s, d, fx != sfx || fy != sfy)) {
    // The source origin is given in pixels, which the last argument tells Rop3Scaled; otherwise it
    // would cut and stretch the source as units.
    Rop3(dst, d, src->image, src->ToPix(s.translated(src->origin)).topLeft(), nullptr, rop, true);
    return TRUE;
  }
  // The source is brought to the destination's pixels.
  QSize dPixels = dst->image ? dst->ToPix(d.translated(dst->origin)).size() : d.size();
  QImage img = SourceImage(src, dst, s, dPixels, fx != sfx, fy != sfy);
  Rop3(dst, d, &img, QPoint(0, 0), nullptr, rop, true);
  return TRUE;
}

BOOL BitBlt(HDC hdest, int x, int y, int w, int h, HDC hsrc, int xs, int ys, DWORD rop) {
  if (!NeedsSource(rop)) return PatBlt(hdest, x, y, w, h, rop);
  Dc* dst = GetDc(hdest);
  Dc* src = GetDc(hsrc);
  if (!dst || !src) return FALSE;
  // The same logical size in the source DC's units.
  int dw = dst->DevW(w), dh = dst->DevH(h);
  // The size goes through device units, so pixels are copied one to one whatever the two mappings
  // are. If the target doubles and the source does not, w = 10 is 20 device units, and 20 logical
  // units are read from the source.
  return StretchBlt(hdest, x, y, w, h, hsrc, xs, ys, src->LogW(dw), src->LogH(dh), rop);
}

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
  Dc* dc = GetDc(hdc);
  // An operation that needs a source is refused, as there is none to give it.
  if (!dc || NeedsSource(rop)) return FALSE;
  // Pixel work, as a block copy: no painter is begun for an image.
  if (!BeginPixels(dc)) return FALSE;
  bool fx, fy;
  QRect d = DestRect(dc, x, y, w, h, &fx, &fy);
  Rop3(dc, d, nullptr, QPoint(), nullptr, rop);
  return TRUE;
}

// ---------------------------------------------------------------------------
DWORD PfDibHeaderSize(const BITMAPINFOHEADER* h) {
  // A result of 0 means the header is refused. The limit on biSize keeps the sum small, since
  // SetDIBitsToDevice allocates and copies that many bytes.
  if (!h || h->biSize < sizeof(BITMAPINFOHEADER) || h->biSize > 1024) return 0;
  DWORD size = h->biSize;
  if (h->biCompression == BI_BITFIELDS) size += 12;
  if (h->biBitCount <= 8) {
    // For a plain 8-bit header of 40 bytes with biClrUsed 0 the result is 40 + 256 * 4 = 1064. A
    // count above what the depth allows is refused before it is multiplied.
    DWORD n = h->biClrUsed ? h->biClrUsed : (1u << h->biBitCount);
    if (n > (1u << h->biBitCount)) return 0;
    size += n * 4;
  }
  return size;
}

HBITMAP CreateBitmap(int w, int h, UINT planes, UINT bpp, const void* bits) {
  if (!SizeOk(w, h) || planes != 1) {
    // A zero width or height yields a 1 x 1 monochrome bitmap instead of an error, as the platform
    // does. Negative sizes fail.
    if (w == 0 || h == 0) return (HBITMAP)Register(NewBitmap(1, 1, true));
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool mono = bpp == 1;
  Bitmap* b = NewBitmap(w, h, mono);
  if (bits) {
    const uint8_t* p = static_cast<const uint8_t*>(bits);
    if (mono) {
      // Rows of a device-dependent bitmap are padded to 16 bits, not to 32 as in a DIB: 16 pixels
      // take 2 bytes and 17 take 4.
      int stride = (w + 15) / 16 * 2;
      for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(b->image.scanLine(y));
        for (int x = 0; x < w; ++x)
          line[x] = ((p[y * stride + (x >> 3)] >> (7 - (x & 7))) & 1) ? 0xFFFFFFFFu : 0xFF000000u;
      }
    } else if (bpp == 32) {
      for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(b->image.scanLine(y));
        std::memcpy(line, p + (size_t)y * w * 4, (size_t)w * 4);
        // The fourth byte of the caller's pixels may hold anything, while RGB32 pixels are kept
        // opaque in this code.
        for (int x = 0; x < w; ++x) line[x] |= 0xFF000000u;
      }
    }
  }
  return (HBITMAP)Register(b);
}

HBITMAP CreateBitmapIndirect(const BITMAP* bm) {
  if (!bm) return nullptr;
  return CreateBitmap(bm->bmWidth, bm->bmHeight, bm->bmPlanes, bm->bmBitsPixel, bm->bmBits);
}

// A memory DC with its default (monochrome) bitmap makes monochrome bitmaps.
HBITMAP CreateCompatibleBitmap(HDC hdc, int w, int h) {
  Dc* dc = GetDc(hdc);
  if (!dc) return nullptr;
  if (w == 0 || h == 0) return (HBITMAP)Register(NewBitmap(1, 1, true));
  if (!SizeOk(w, h)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (dc->monoTarget || dc->scale == 1.0) return (HBITMAP)Register(NewBitmap(w, h, dc->monoTarget));
  // Compatible with a dense screen: drawn at its pixels, blitted to it 1:1.
  const qreal k = dc->scale;
  // Rounded up so that the last unit is not cut short: 3 units at 1.5 need 4.5 pixels and get 5.
  const int pw = (int)std::ceil(w * k), ph = (int)std::ceil(h * k);
  // Checked again in pixels: at a scale of 2 there are four times as many as units, so a size that
  // passed above can fail here.
  if (!SizeOk(pw, ph)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  Bitmap* b = NewBitmap(pw, ph, false);
  b->image.setDevicePixelRatio(k);
  // The size the program asked for is kept beside the larger image. UnitImage and PutUnits convert
  // between the two.
  b->units = QSize(w, h);
  return (HBITMAP)Register(b);
}

int SetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
  Bitmap* b = Get<Bitmap>(bitmap, kBitmap);
  DibFormat f = ReadFormat(info, usage, GetDc(hdc));
  // The widths must match exactly, in units for a dense bitmap. The heights may differ, which the
  // row calculation in the loop takes care of.
  if (!b || !bits || !f.ok || f.width != b->UnitSize().width()) return 0;
  if (b->dibSection && b->imageDrawn) b->StoreToBits();
  // The image must hold the section's current bits before rows are put into it, because the
  // StoreToBits at the end rewrites the whole section, including rows this call does not touch.
  if (b->dibSection) b->SyncFromBits();
  if (b->Dense() && b->selectedIn) b->selectedIn->End();
  // A dense bitmap takes the rows in units, then into its pixels.
  QImage unit = b->Dense() ? b->UnitImage() : QImage();
  QImage& target = b->Dense() ? unit : b->image;
  const uint8_t* p = static_cast<const uint8_t*>(bits);
  UINT done = 0;
  std::vector<QRgb> row(f.width);
  for (UINT i = 0; i < lines && start + i < (UINT)f.height && (int)(start + i) < target.height(); ++i, ++done) {
    DecodeRow(f, p + (size_t)i * f.stride, row.data());
    int y = ImageRow(f, (int)(start + i)) - (f.height - target.height()) * (f.topDown ? 0 : 1);
    if (y < 0 || y >= target.height()) continue;
    QRgb* dst = reinterpret_cast<QRgb*>(target.scanLine(y));
    for (int x = 0; x < f.width; ++x) dst[x] = b->mono ? MonoOf(QColor(row[x])).rgb() : row[x];
  }
  // The image has to be complete before the bits are encoded from it, so this comes before
  // StoreToBits.
  if (b->Dense()) b->PutUnits(unit);
  if (b->dibSection) b->StoreToBits();
  return (int)done;
}

// Works in stages. Without bits and with a biBitCount of 0 it only describes the bitmap in the
// header. Without bits but with a depth it fills in the image size and the colour table. With bits
// it also encodes the rows and returns how many.
int GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT usage) {
  (void)hdc;
  Bitmap* b = Get<Bitmap>(bitmap, kBitmap);
  if (!b || !info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) return 0;
  if (b->dibSection) b->SyncFromBits();
  // Read in units, also from a dense bitmap.
  const QImage image = b->UnitImage();
  BITMAPINFOHEADER& h = info->bmiHeader;
  if (!bits && h.biBitCount == 0) {
    h.biWidth = image.width();
    h.biHeight = image.height();
    h.biPlanes = 1;
    h.biBitCount = (WORD)b->bitsPixel;
    h.biCompression = BI_RGB;
    h.biSizeImage = PfDibStride(h.biWidth, h.biBitCount) * h.biHeight;
    return 1;
  }
  if (h.biWidth != image.width() || h.biHeight == 0 || std::abs(h.biHeight) > image.height()) {
    if (h.biWidth <= 0) return 0;
  }
  WORD bc = h.biBitCount;
  if (bc != 1 && bc != 4 && bc != 8 && bc != 16 && bc != 24 && bc != 32) return 0;
  if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && (bc == 16 || bc == 32))) return 0;
  h.biPlanes = 1;
  h.biSizeImage = PfDibStride(h.biWidth, bc) * (DWORD)std::abs(h.biHeight);
  // Colour table: the bitmap's own for a DIB section of this depth, else the standard one.
  RGBQUAD* colors = reinterpret_cast<RGBQUAD*>(reinterpret_cast<uint8_t*>(info) + h.biSize);
  std::vector<QRgb> table;
  if (bc <= 8) {
    if (b->dibSection && b->dibHeader.biBitCount == bc) {
      for (const RGBQUAD& q : b->dibColors) table.push_back(qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue));
      table.resize(1u << bc, qRgb(0, 0, 0));
    } else {
      table = StandardTable(bc);
    }
    // 0 stands for a full table, which is what gets written: the caller needs room for 1 << bc
    // entries after the header, 1024 bytes at 8 bits.
    h.biClrUsed = 0;
    if (usage == DIB_RGB_COLORS)
      for (size_t i = 0; i < table.size(); ++i)
        colors[i] = RGBQUAD{(BYTE)qBlue(table[i]), (BYTE)qGreen(table[i]), (BYTE)qRed(table[i]), 0};
  }
  if (!bits) return 1;
  DibFormat f;
  f.width = h.biWidth;
  f.height = std::abs(h.biHeight);
  f.topDown = h.biHeight < 0;
  f.bits = bc;
  f.stride = PfDibStride(f.width, bc);
  f.table = table;
  if (h.biCompression == BI_BITFIELDS) {
    std::memcpy(f.masks, colors, sizeof f.masks);
  } else if (bc == 16) {
    f.masks[0] = 0x7C00;
    f.masks[1] = 0x03E0;
    f.masks[2] = 0x001F;
  } else if (bc == 32) {
    f.masks[0] = 0xFF0000;
    f.masks[1] = 0xFF00;
    f.masks[2] = 0xFF;
  }
  uint8_t* out = static_cast<uint8_t*>(bits);
  std::vector<QRgb> row(f.width, 0xFF000000u);
  UINT done = 0;
  for (UINT i = 0; i < lines && start + i < (UINT)f.height; ++i, ++done) {
    int y = ImageRow(f, (int)(start + i));
    // The buffer is used for each row, so it is reset: columns to the right of the bitmap and rows
    // below it come out black and not as leftovers of the row before.
    std::fill(row.begin(), row.end(), 0xFF000000u);
    if (y < image.height()) {
      const QRgb* src = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      std::copy(src, src + std::min(f.width, image.width()), row.begin());
    }
    EncodeRow(f, row.data(), out + (size_t)i * f.stride);
  }
  return (int)done;
}

// The result is an ordinary 32-bit bitmap whatever depth the headers name. header gives its size,
// while info describes the layout of bits.
HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* info,
                       UINT usage) {
  if (!header || header->biWidth <= 0 || header->biHeight == 0) return nullptr;
  long long h = std::abs((long long)header->biHeight);
  if (!SizeOk(header->biWidth, h)) return nullptr;
  Bitmap* b = NewBitmap(header->biWidth, (int)h, false);
  HBITMAP hb = (HBITMAP)Register(b);
  if ((init & CBM_INIT) && bits && info) {
    // SetDIBits works on a handle, so the bitmap is registered before it is filled. If no row
    // could be read, for example because info has another width than header, the handle is deleted
    // again.
    if (!SetDIBits(hdc, hb, 0, (UINT)h, bits, info, usage)) {
      DeleteObject(hb);
      return nullptr;
    }
  }
  return hb;
}

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset) {
  (void)section;
  (void)offset;
  DibFormat f = ReadFormat(info, usage, GetDc(hdc));
  if (!f.ok) {
    SetLastError(ERROR_INVALID_PARAMETER);
    if (bits) *bits = nullptr;
    return nullptr;
  }
  Bitmap* b = NewBitmap(f.width, f.height, false);
  b->dibSection = true;
  b->bitsPixel = f.bits;
  b->dibHeader = info->bmiHeader;
  // Masks and colours are kept in fields of their own, so the stored header is reduced to the
  // plain one with nothing following it.
  b->dibHeader.biSize = sizeof(BITMAPINFOHEADER);
  b->dibHeader.biSizeImage = f.stride * f.height;
  std::memcpy(b->dibMasks, f.masks, sizeof f.masks);
  for (QRgb c : f.table) b->dibColors.push_back(RGBQUAD{(BYTE)qBlue(c), (BYTE)qGreen(c), (BYTE)qRed(c), 0});
  // Allocated once. The program keeps the pointer to these bytes for as long as the bitmap lives,
  // so the vector must not be resized or assigned again.
  b->dibBits.assign((size_t)f.stride * f.height, 0);
  // Zero bits are not always black: in an indexed section they mean colour 0 of its table.
  // Decoding them makes the image agree from the start.
  b->SyncFromBits();
  {
    std::lock_guard<std::mutex> lock(g_dibMutex);
    g_dibSections.insert(b);
  }
  if (bits) *bits = b->dibBits.data();
  return (HBITMAP)Register(b);
}

Bitmap::~Bitmap() {
  if (dibSection) {
    std::lock_guard<std::mutex> lock(g_dibMutex);
    g_dibSections.erase(this);
  }
}

// Brings drawing on sections into their bits. The program calls it after drawing and before
// touching the bits itself: otherwise its writes are replaced when the drawn image is stored
// later. Sections without new drawing are left alone, so direct writes to them stay.
BOOL GdiFlush() {
  std::lock_guard<std::mutex> lock(g_dibMutex);
  for (Bitmap* b : g_dibSections)
    if (b->imageDrawn) b->StoreToBits();
  return TRUE;
}

namespace {
// Draws rows [row0, row0 + rows) of a decoded DIB (top-down image rows) to a
// device rectangle.
int DrawDib(Dc* dc, const QImage& img, QRect srcTopDown, int xd, int yd, int wd, int hd, DWORD rop) {
  bool fx, fy;
  QRect d = DestRect(dc, xd, yd, wd, hd, &fx, &fy);
  // Returns 0, which both callers pass on as nothing drawn; otherwise the number of source rows is
  // returned.
  if (d.isEmpty() || srcTopDown.isEmpty()) return 0;
  if (!dc->Begin()) return 0;
  if (!NeedsSource(rop)) {
    Rop3(dc, d, nullptr, QPoint(), nullptr, rop);
    return srcTopDown.height();
  }
  QImage sub = img.copy(srcTopDown);
  if (sub.size() != d.size())
    sub = sub.scaled(d.size(), Qt::IgnoreAspectRatio,
                     dc->a.stretchMode == HALFTONE ? Qt::SmoothTransformation : Qt::FastTransformation);
  if (fx || fy) sub = sub.mirrored(fx, fy);
  if (dc->monoTarget)
    for (int y = 0; y < sub.height(); ++y) {
      // A monochrome target takes only black and white, so each pixel is reduced after the
      // scaling, which can create new colours in between.
      QRgb* line = reinterpret_cast<QRgb*>(sub.scanLine(y));
      for (int x = 0; x < sub.width(); ++x) line[x] = MonoOf(QColor(line[x])).rgb();
    }
  Rop3(dc, d, &sub, QPoint(0, 0), nullptr, rop);
  return srcTopDown.height();
}
}  // namespace

int StretchDIBits(HDC hdc, int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs, const void* bits,
                  const BITMAPINFO* info, UINT usage, DWORD rop) {
  Dc* dc = GetDc(hdc);
  if (!dc || !bits) return 0;
  DibFormat f = ReadFormat(info, usage, dc);
  if (!f.ok) return 0;
  // A bottom-up DIB counts its source rows from the bottom.
  int top = f.topDown ? ys : f.height - ys - hs;
  // For a bottom-up DIB 100 rows high, ys = 10 and hs = 20 give top = 70: image rows 70 to 89,
  // counted from the top.
  QRect src(xs, top, ws, hs);
  bool mx = ws < 0, my = hs < 0;
  src = src.normalized();
  // Only the rows the source reaches are decoded: a window repainting a
  // strip of a large picture (a splash's status line) decodes that strip.
  const int r0 = std::max(0, src.top()), r1 = std::min(f.height, src.bottom() + 1);
  QImage img;
  if (r0 < r1 && (r0 > 0 || r1 < f.height)) {
    DibFormat band = f;
    band.height = r1 - r0;
    // Stored lines run top-down or bottom-up; the band's first stored line.
    const int first = f.topDown ? r0 : f.height - r1;
    img = DecodeDib(band, static_cast<const uint8_t*>(bits) + (size_t)first * f.stride);
    // The band's first row is now row 0 of the image, so the source rectangle moves up by the rows
    // left out.
    src.translate(0, -r0);
  } else {
    img = DecodeDib(f, bits);
  }
  // A mirrored source is turned into a mirrored target over the same area: xd = 10 and wd = 50
  // become 60 and -50. DestRect then reports the flip, and two negative widths cancel.
  if (mx) xd += wd, wd = -wd;
  if (my) yd += hd, hd = -hd;
  int n = DrawDib(dc, img, src, xd, yd, wd, hd, rop);
  return n ? std::abs(hs) : 0;
}

int SetDIBitsToDevice(HDC hdc, int xd, int yd, DWORD w, DWORD h, int xs, int ys, UINT startScan, UINT lines,
                      const void* bits, const BITMAPINFO* info, UINT usage) {
  Dc* dc = GetDc(hdc);
  if (!dc || !bits || !info) return 0;
  // The bits hold `lines` scan lines starting at startScan.
  std::vector<uint8_t> hdr(PfDibHeaderSize(&info->bmiHeader));
  if (hdr.empty()) return 0;
  // The header is copied so that its height can be set to the lines actually supplied. ReadFormat
  // and DecodeDib then stay within bits, and the caller's header is unchanged.
  std::memcpy(hdr.data(), info, hdr.size());
  BITMAPINFO* band = reinterpret_cast<BITMAPINFO*>(hdr.data());
  bool topDown = info->bmiHeader.biHeight < 0;
  band->bmiHeader.biHeight = topDown ? -(LONG)lines : (LONG)lines;
  DibFormat f = ReadFormat(band, usage, dc);
  if (!f.ok) return 0;
  QImage img = DecodeDib(f, bits);
  // The scan lines wanted, from ys on, cut down to those supplied. r0 and r1 count lines as the
  // DIB stores them; r1 is one past the last.
  int r0 = std::max<int>(ys, (int)startScan), r1 = std::min<int>(ys + (int)h, (int)(startScan + lines));
  if (r1 <= r0) return 0;
  int destY, srcTop;
  if (topDown) {
    destY = yd + (r0 - ys);
    srcTop = r0 - (int)startScan;
  } else {
    destY = yd + (ys + (int)h - r1);
    srcTop = (int)(startScan + lines) - r1;
  }
  QRect src(xs, srcTop, (int)w, r1 - r0);
  // No stretching: one device pixel per DIB pixel.
  POINT o = dc->ToDev(xd, destY);
  // DrawDib takes logical units, so the size in device units is converted back. Its DestRect then
  // arrives at one device pixel for each DIB pixel.
  POINT l1 = dc->ToLog(o.x, o.y), l2 = dc->ToLog(o.x + (int)w, o.y + (r1 - r0));
  return DrawDib(dc, img, src, l1.x, l1.y, l2.x - l1.x, l2.y - l1.y, SRCCOPY) ? (int)lines : 0;
}

// Copies whole rows only. For a 32-bit bitmap 10 wide a row is 40 bytes, so a buffer of 100 bytes
// receives two rows and the result is 80. Monochrome rows are padded to 16 bits, as CreateBitmap
// reads them.
LONG GetBitmapBits(HBITMAP bitmap, LONG size, LPVOID bits) {
  Bitmap* b = Get<Bitmap>(bitmap, kBitmap);
  if (!b || !bits || size <= 0) return 0;
  if (b->dibSection) b->SyncFromBits();
  const QImage image = b->UnitImage();
  int w = image.width(), h = image.height();
  uint8_t* out = static_cast<uint8_t*>(bits);
  LONG n = 0;
  if (b->mono) {
    int stride = (w + 15) / 16 * 2;
    for (int y = 0; y < h && n + stride <= size; ++y, n += stride) {
      std::memset(out + n, 0, stride);
      const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int x = 0; x < w; ++x)
        if (line[x] & 0xFFFFFF) out[n + (x >> 3)] |= (uint8_t)(0x80 >> (x & 7));
    }
  } else {
    for (int y = 0; y < h && n + w * 4 <= size; ++y, n += w * 4)
      std::memcpy(out + n, image.constScanLine(y), (size_t)w * 4);
  }
  return n;
}

BOOL GetBitmapDimensionEx(HBITMAP bitmap, LPSIZE size) {
  Bitmap* b = Get<Bitmap>(bitmap, kBitmap);
  if (!b || !size) return FALSE;
  *size = b->dimension;
  return TRUE;
}

QImage PfBitmapToImage(HBITMAP bitmap) {
  Bitmap* b = Get<Bitmap>(bitmap, kBitmap);
  if (!b) return QImage();
  // When drawing has happened since the last store, the image is already the newer copy and needs
  // nothing from the bits.
  if (b->dibSection && !b->imageDrawn) b->SyncFromBits();
  // In units: image lists cut it into pieces of their size.
  return b->Dense() ? b->UnitImage() : b->image.copy();
}

HBITMAP PfBitmapFromImage(const QImage& image) {
  // Refused before the conversion, which would allocate a second image of that size.
  if (image.isNull() || !SizeOk(image.width(), image.height())) return nullptr;
  Bitmap* b = new Bitmap;
  b->image = image.convertToFormat(QImage::Format_RGB32);
  b->image.setDevicePixelRatio(1.0);  // a bitmap is its pixels, also when taken from a dense window
  return (HBITMAP)Register(b);
}
