// Fonts, text output, text metrics and extents, glyph metrics and outlines,
// and the registration of shipped font folders.
#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <mutex>

#include <atomic>
#include "gdi_internal.h"

#include "platform/cstring.h"
#include "platform/fontdata.h"
#include "platform/graphics_qt.h"
#include "platform/path.h"

namespace pfgdi {
namespace {

// Guards g_faces, g_allFaces and the `sized` fonts of each face. Where both are needed it is taken
// before FontEngineMutex, as in AtSize and FindFace; the opposite order on another thread could
// deadlock.
std::mutex g_faceMutex;
// Faces by family, weight class and italic. Faces are never freed (a DC may
// still use one after its name resolves anew); both containers live for the
// whole process and are never destroyed, so no face outlives its owner.
std::map<std::string, Face*>& g_faces = *new std::map<std::string, Face*>;
// Keeps a pointer to each face ever made, so faces stay reachable after PfRegisterFontFolder
// empties g_faces.
std::vector<Face*>& g_allFaces = *new std::vector<Face*>;
std::mutex g_metricsMutex;         // guards every realised font's identityMetrics
std::atomic<int> g_generation{0};  // changed under g_faceMutex; read without it

// Reads a big-endian number from a font table. An offset past the end gives 0, so an absent table,
// which is an empty array, reads as zeros and ReadTables can test the values instead of each
// table's presence.
uint16_t U16(const QByteArray& t, int off) {
  return off + 2 <= t.size() ? qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(t.constData()) + off) : 0;
}
// The cast reads the same 16 bits as signed: 0xFF38 becomes -200.
int16_t S16(const QByteArray& t, int off) { return (int16_t)U16(t, off); }
uint32_t U32(const QByteArray& t, int off) {
  return off + 4 <= t.size() ? qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(t.constData()) + off) : 0;
}

QString Lower(const char* s) { return QString::fromUtf8(s).trimmed().toLower(); }

// Face names the suite uses, mapped to installed faces with the same metrics.
QString FamilyFor(const LOGFONT& lf) {
  // One byte more than the field and zeroed, so the name ends in a zero even when lfFaceName fills
  // its whole array.
  char name[LF_FACESIZE + 1] = {0};
  std::memcpy(name, lf.lfFaceName, LF_FACESIZE);
  QString n = Lower(name);
  if (n == "arial" || n == "helvetica" || n == "ms sans serif" || n == "ms shell dlg" || n == "system")
    return QStringLiteral("Liberation Sans");
  if (n == "times new roman" || n == "times") return QStringLiteral("Liberation Serif");
  if (n == "courier" || n == "courier new") return QStringLiteral("Liberation Mono");
  // With no name the pitch and family bits choose. Pitch is tested first, so FIXED_PITCH with
  // FF_ROMAN gives the monospaced face, not the serif one.
  if (n.isEmpty()) {
    int family = lf.lfPitchAndFamily & 0xF0;
    if ((lf.lfPitchAndFamily & 3) == FIXED_PITCH || family == FF_MODERN) return QStringLiteral("Liberation Mono");
    if (family == FF_ROMAN) return QStringLiteral("Liberation Serif");
    return QStringLiteral("Liberation Sans");
  }
  // Other names go to Qt as they were given; FindFace lowers the case for its key.
  return QString::fromUtf8(name);
}

// Fills a new face's metrics in font units, straight from its tables. It appends to `advances`, so
// it must run once per face, and it reads through the font engine, so the caller holds
// FontEngineMutex. Values that a table lacks stay zero until the defaults further down replace
// them.
void ReadTables(Face* f) {
  const QRawFont& r = f->raw;
  QByteArray head = r.fontTable("head"), hhea = r.fontTable("hhea"), os2 = r.fontTable("OS/2"),
             post = r.fontTable("post"), hmtx = r.fontTable("hmtx"), cmap = r.fontTable("cmap");
  // Units per em; the other metrics here are scaled by em / upem later. Qt's figure stands in when
  // the head table has none.
  f->upem = U16(head, 18) ? U16(head, 18) : (int)r.unitsPerEm();
  f->hheaAscent = S16(hhea, 4);
  // The table stores the descent as a negative number below the baseline. The sign is turned to
  // match winDescent: -434 is kept as 434.
  f->hheaDescent = -S16(hhea, 6);
  f->lineGap = S16(hhea, 8);
  f->advanceMax = U16(hhea, 10);
  int numH = U16(hhea, 34);
  // The last field read here is two bytes at offset 76, so 78 bytes are needed. A shorter table
  // leaves these fields to the defaults below.
  if (os2.size() >= 78) {
    f->xAvgCharWidth = S16(os2, 2);
    f->strikeSize = S16(os2, 26);
    f->strikePos = S16(os2, 28);
    f->firstChar = U16(os2, 64);
    f->lastChar = U16(os2, 66);
    f->winAscent = U16(os2, 74);
    f->winDescent = U16(os2, 76);
  }
  // Dc::Font divides by this sum, so it must not stay zero. The hhea values are used next, then
  // Qt's pixel values turned back into font units: an ascent of 58 at pixel size 64 with 2048
  // units per em gives 58 * 2048 / 64 = 1856.
  if (f->winAscent + f->winDescent <= 0) {
    f->winAscent = f->hheaAscent > 0 ? f->hheaAscent : (int)std::lround(r.ascent() * f->upem / r.pixelSize());
    f->winDescent = f->hheaDescent > 0 ? f->hheaDescent : (int)std::lround(r.descent() * f->upem / r.pixelSize());
  }
  if (post.size() >= 16) {
    f->underlinePos = S16(post, 8);
    f->underlineThickness = S16(post, 10);
    f->fixedPitch = U32(post, 12) != 0;
  }
  // Each record is four bytes, the advance and then a side bearing that is not kept. The size test
  // ends the loop early when the table is shorter than hhea claims.
  for (int i = 0; i < numH && 4 * i + 2 <= hmtx.size(); ++i) f->advances.push_back(U16(hmtx, 4 * i));
  // A symbol cmap (platform 3, encoding 0) maps its codes at 0xF000.
  int n = U16(cmap, 2);
  // The header takes 4 bytes and each record 8, so the second record has its platform at 12 and
  // its encoding at 14.
  for (int i = 0; i < n; ++i)
    if (U16(cmap, 4 + 8 * i) == 3 && U16(cmap, 6 + 8 * i) == 0) f->symbolCmap = true;
  // Text faces: the first character of the single-byte range that the face has.
  if (!f->symbolCmap)
    for (int c = 0x20; c < 0x100; ++c)
      if (r.supportsCharacter(QChar((char16_t)c))) {
        // Replaces the OS/2 value. A symbol face keeps that value, which RealizeFont shifts down
        // to a single byte.
        f->firstChar = c;
        break;
      }
  // Defaults for missing or senseless values. The order matters: the strike size borrows the
  // underline thickness, which must have its own default by then. With 2048 units per em the
  // average width becomes 1024, the thickness 102 and the underline position -204, that is, below
  // the baseline.
  if (f->xAvgCharWidth <= 0) f->xAvgCharWidth = f->upem / 2;
  if (f->underlineThickness <= 0) f->underlineThickness = std::max(1, f->upem / 20);
  if (f->strikeSize <= 0) f->strikeSize = f->underlineThickness;
  if (f->strikePos <= 0) f->strikePos = f->winAscent / 3;
  if (f->underlinePos == 0) f->underlinePos = -f->upem / 10;
}

// False without an application object and also for a plain QCoreApplication, since Qt's font
// classes need a QGuiApplication.
bool HaveGui() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

}  // namespace

// Returns this face at a size of em pixels, made on first request and kept. It takes both
// g_faceMutex and FontEngineMutex, neither of which is recursive, so the caller may hold neither.
const QRawFont& Face::AtSize(int em) {
  std::lock_guard<std::mutex> lock(g_faceMutex);
  auto it = sized.find(em);
  if (it != sized.end()) return it->second;
  // The size is set on a copy, so `raw` keeps the size it was made with.
  QRawFont r = raw;
  {
    std::lock_guard<std::mutex> engines(FontEngineMutex());
    r.setPixelSize(em);
  }
  return sized.emplace(em, r).first->second;
}

// The advance in font units. The hmtx table may stop early, and glyphs past its end share the last
// advance: with three entries, glyph 10 gets entry 2. Realized::Advance asks Qt instead when the
// table is empty.
int Face::Advance(quint32 glyph) const {
  if (advances.empty()) return 0;
  return glyph < advances.size() ? advances[glyph] : advances.back();
}

// Resolves a LOGFONT to a shared face, making it on the first request for its family, weight class
// and slant. The result is null without a GUI application or when even the fallback font is not
// valid; that failure is not stored, so a later call tries again. The caller must not hold
// g_faceMutex or FontEngineMutex.
Face* FindFace(const LOGFONT& lf) {
  if (!HaveGui()) return nullptr;
  QString family = FamilyFor(lf);
  bool bold = lf.lfWeight >= 600;
  bool italic = lf.lfItalic != 0;
  // "Arial" at weight 700, upright, gives "liberation sans|b|r". "Helvetica" gives the same key
  // and so shares the face.
  std::string key = family.toLower().toStdString() + (bold ? "|b" : "|n") + (italic ? "|i" : "|r");
  std::lock_guard<std::mutex> lock(g_faceMutex);
  auto it = g_faces.find(key);
  if (it != g_faces.end()) return it->second;
  QFont qf(family);
  // Only a working size: the metrics come from the tables in font units, and AtSize makes the
  // sizes that are drawn.
  qf.setPixelSize(64);
  qf.setWeight(bold ? QFont::Bold : QFont::Normal);
  qf.setItalic(italic);
  qf.setStyleStrategy(QFont::PreferOutline);
  // Taken after the look-up above, so a face already known is returned without waiting for a
  // thread that is drawing text. It stays held through ReadTables.
  std::lock_guard<std::mutex> engines(FontEngineMutex());
  QRawFont raw = QRawFont::fromFont(qf);
  if (!raw.isValid()) {
    QFont fallback(QStringLiteral("Liberation Sans"));
    fallback.setPixelSize(64);
    raw = QRawFont::fromFont(fallback);
    if (!raw.isValid()) return nullptr;
  }
  Face* f = new Face;
  f->raw = raw;
  f->family = raw.familyName();
  ReadTables(f);
  // Stored under the requested key even when the fallback was used, so the same request does not
  // repeat the search until PfRegisterFontFolder clears the map.
  g_faces.emplace(key, f);
  g_allFaces.push_back(f);
  return f;
}

// The advance in whole device pixels with the stretch applied, computed once per glyph. An advance
// of 1139 units at em 20 with 2048 units per em is 11.12, so 11. Measuring and drawing both use
// these rounded values, so extents agree with what is drawn.
int Realized::Advance(quint32 glyph) {
  if (glyph < advance.size() && advance[glyph] != kNoAdvance) return advance[glyph];
  double a;
  if (!face->advances.empty()) {
    a = (double)face->Advance(glyph) * em / face->upem;
  } else {
    QPointF p;
    std::lock_guard<std::mutex> engines(FontEngineMutex());
    raw.advancesForGlyphIndexes(&glyph, &p, 1, QRawFont::UseDesignMetrics);
    a = p.x();
  }
  int v = (int)std::lround(a * sx);
  // GetGlyphOutline passes on any glyph number its caller gives, and the vector grows to glyph + 1
  // entries, so larger numbers are computed but not kept. Gaps are filled with kNoAdvance, which
  // makes the test at the top compute them when asked.
  if (glyph < 0x10000) {
    if (glyph >= advance.size()) advance.resize(glyph + 1, kNoAdvance);
    advance[glyph] = v;
  }
  return v;
}

// Fills `out` for one size of a font. Both em and width are in device pixels, and a width of 0
// means the natural one. fo->face must be set already, as Dc::Font does.
void RealizeFont(FontObj* fo, int em, int width, Realized& out) {
  Face* f = fo->face;
  const LOGFONT& lf = fo->lf;
  out.face = f;
  out.em = em;
  out.raw = f->AtSize(em);
  double scale = (double)em / f->upem;
  double natural = f->xAvgCharWidth * scale;
  // The horizontal stretch that brings the average character to the requested width: 12 asked for
  // where the natural average is 10 gives 1.2. It is exactly 1.0 when no width is asked for, and
  // DrawRun and TextCore compare with that value to choose their simpler paths.
  out.sx = width > 0 && natural > 0 ? width / natural : 1.0;
  // lfEscapement counts tenths of a degree, so 900 becomes 90.
  out.angle = lf.lfEscapement / 10.0;
  out.symbol = lf.lfCharSet == SYMBOL_CHARSET || f->symbolCmap;
  out.underline = lf.lfUnderline != 0;
  out.strike = lf.lfStrikeOut != 0;
  out.weight = lf.lfWeight ? lf.lfWeight : FW_NORMAL;
  out.italic = lf.lfItalic != 0;
  // Marks each byte code as not looked up yet; LookUpByte replaces the mark with the glyph and its
  // advance.
  for (std::atomic<uint64_t>& e : out.byteGlyph) e.store(Realized::kNoByte, std::memory_order_relaxed);
  TEXTMETRIC& tm = out.tm;
  tm.tmAscent = (LONG)std::lround(f->winAscent * scale);
  tm.tmDescent = (LONG)std::lround(f->winDescent * scale);
  // The sum of the rounded parts, not a rounding of the sum, so the cell drawn from the ascent and
  // descent is exactly this high.
  tm.tmHeight = tm.tmAscent + tm.tmDescent;
  tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - em);
  // The part of the hhea line spacing that the win cell does not already cover. With a line gap of
  // 67 and both cells 2288 units high the gap is 67; with a win cell of 2355 it is 0.
  int gap = f->lineGap - ((f->winAscent + f->winDescent) - (f->hheaAscent + f->hheaDescent));
  tm.tmExternalLeading = gap > 0 ? (LONG)std::lround(gap * scale) : 0;
  tm.tmAveCharWidth = (LONG)std::lround(f->xAvgCharWidth * scale * out.sx);
  tm.tmMaxCharWidth = (LONG)std::lround(f->advanceMax * scale * out.sx);
  tm.tmWeight = out.weight;
  tm.tmOverhang = 0;
  tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = 96;
  // Symbol codes live at 0xF000+code: in a symbol cmap, and in the Unicode cmap
  // of a face selected as symbols when its range lies in 0xF000..0xF0FF.
  auto singleByte = [&](int c) {
    // Code 0xF020 becomes 0x20; a code outside the shifted range is returned as it is.
    bool shifted = (f->symbolCmap && c >= 0xF000) || (out.symbol && c >= 0xF000 && c <= 0xF0FF);
    return shifted ? c - 0xF000 : c;
  };
  int first = singleByte(f->firstChar), last = singleByte(f->lastChar);
  // These fields hold one byte, so a last character such as 0xFFFC is reported as 255 instead of
  // being cut to its low byte.
  tm.tmFirstChar = (BYTE)std::min(first, 255);
  tm.tmLastChar = (BYTE)std::min(last, 255);
  // For text fonts the default character is at least 0x1F: a first character of 0x10 gives 0x1F,
  // one of 0x20 gives 0x20.
  tm.tmDefaultChar = out.symbol ? tm.tmFirstChar : (BYTE)(first <= 0x1F ? 0x1F : first);
  tm.tmBreakChar = out.symbol ? tm.tmFirstChar : 32;
  tm.tmItalic = lf.lfItalic ? 1 : 0;
  tm.tmUnderlined = lf.lfUnderline ? 1 : 0;
  tm.tmStruckOut = lf.lfStrikeOut ? 1 : 0;
  // The platform's pitch bit is set for variable pitch.
  tm.tmPitchAndFamily =
      (BYTE)((lf.lfPitchAndFamily & 0xF0) | TMPF_TRUETYPE | TMPF_VECTOR | (f->fixedPitch ? 0 : TMPF_FIXED_PITCH));
  tm.tmCharSet = out.symbol ? SYMBOL_CHARSET : lf.lfCharSet;
}

// Returns the selected font realised for the DC's present mapping, or null without a font or face.
// It tries the DC's memo, then the sizes kept in the font object, and only then calls RealizeFont.
// The pointer is into the font object's own store, which is emptied after new fonts are
// registered, so callers fetch it anew for each operation.
const Realized* Dc::Font() {
  FontObj* fo = a.font;
  if (!fo) return nullptr;
  // Read once, so the memo and the font object are tested against the same number.
  const int generation = g_generation.load(std::memory_order_acquire);
  FontMemo& m = fontMemo;
  // The device size is worked out from the logical one, so a change of map mode, resolution or
  // either extent must miss here, as must another font or a newer generation.
  if (m.realized && m.handle == fo->handle && m.generation == generation && fo->generation == generation &&
      m.mapMode == a.mapMode && m.dpiY == dpiY && m.wExt.cx == a.wExt.cx && m.wExt.cy == a.wExt.cy &&
      m.vExt.cx == a.vExt.cx && m.vExt.cy == a.vExt.cy)
    return m.realized;
  // Cleared before the steps that can fail, so an early return leaves no outdated pointer in the
  // memo.
  m.realized = nullptr;
  if (fo->generation != generation) {
    // Held only for this block, because FindFace below takes the same mutex. Dropping the realised
    // sizes invalidates pointers in memos made earlier; those memos carry the older generation and
    // miss in the test above.
    std::lock_guard<std::mutex> lock(g_faceMutex);
    fo->face = nullptr;
    fo->realized.clear();
    fo->generation = g_generation;
  }
  if (!fo->face) fo->face = FindFace(fo->lf);
  if (!fo->face) return nullptr;
  const LOGFONT& lf = fo->lf;
  // A negative height is the em height itself. A positive one is the cell height, converted by the
  // face's proportions: 16 pixels with 2048 units per em and a cell of 2288 units gives 14.32, so
  // 14. Zero means ten points, which is 13 pixels at 96 dpi.
  int em;
  if (lf.lfHeight < 0) {
    em = std::abs(DevH(lf.lfHeight));
  } else if (lf.lfHeight > 0) {
    int cell = std::abs(DevH(lf.lfHeight));
    em = (int)std::lround((double)cell * fo->face->upem / (fo->face->winAscent + fo->face->winDescent));
  } else {
    em = MulDiv(10, dpiY, 72);
  }
  // An em of at least one pixel keeps the scale and the font's pixel size above zero; the upper
  // bound limits the size asked of the font engine.
  if (em < 1) em = 1;
  if (em > 16384) em = 16384;
  int width = lf.lfWidth ? std::abs(DevW(lf.lfWidth)) : 0;
  // Keyed by device sizes, so different logical mappings that come to the same pixels share one
  // realised font.
  auto key = std::make_pair(em, width);
  auto it = fo->realized.find(key);
  Realized* r;
  if (it != fo->realized.end()) {
    r = &it->second;
  } else {
    // Made inside the map and filled there, since a Realized holds atomics and cannot be copied
    // in.
    r = &fo->realized[key];
    RealizeFont(fo, em, width, *r);
  }
  // The memo recognises a font by its handle, so a font without one is not remembered.
  if (fo->handle) m = FontMemo{fo->handle, fo->generation, a.mapMode, dpiY, a.wExt, a.vExt, r};
  return r;
}

// Turns bytes into code points. Well-formed UTF-8 sequences are decoded, and a byte that begins
// none is taken as windows-1252, so both C3 A9 and a lone E9 give U+00E9. Symbol text keeps its
// byte values. Null text or a length of zero or less gives an empty string.
std::u32string DecodeText(const char* text, int length, bool symbol) {
  std::u32string out;
  if (!text || length <= 0) return out;
  out.reserve(length);
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  if (symbol) {
    for (int i = 0; i < length; ++i) out.push_back(s[i]);
    return out;
  }
  // The characters for bytes 0x80 to 0x9F. The five positions without a character of their own
  // keep their byte value.
  static const char16_t kCp1252[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                       0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  for (int i = 0; i < length;) {
    unsigned c = s[i];
    // The number of continuation bytes the lead byte announces: 0xC3 gives 1, 0xE2 gives 2 and
    // 0xF0 gives 3. A stray continuation byte, or 0xF8 and above, gives -1.
    int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    char32_t cp = 0;
    // A sequence cut off by the end of the text is not read past it; its bytes are then taken one
    // by one.
    bool ok = n >= 0 && i + n < length;
    if (ok) {
      cp = n == 0 ? c : n == 1 ? (c & 0x1F) : n == 2 ? (c & 0x0F) : (c & 0x07);
      for (int k = 1; k <= n; ++k) {
        if ((s[i + k] & 0xC0) != 0x80) {
          ok = false;
          break;
        }
        cp = (cp << 6) | (s[i + k] & 0x3F);
      }
      // Refuses a value written with more bytes than it needs, such as C0 80 for zero, and values
      // beyond the Unicode range.
      if (ok && n > 0 && (cp < (n == 1 ? 0x80u : n == 2 ? 0x800u : 0x10000u) || cp > 0x10FFFF)) ok = false;
    }
    if (!ok) {  // a windows-1252 byte
      out.push_back(c >= 0x80 && c < 0xA0 ? kCp1252[c - 0x80] : c);
      // Just one byte is used up, so a valid sequence starting at the next byte is still
      // recognised.
      ++i;
    } else {
      out.push_back(cp);
      i += n + 1;
    }
  }
  return out;
}

namespace {
// Looks up one code point; 0 is the font's missing glyph. It holds FontEngineMutex until it
// returns, so the caller must not hold it.
quint32 GlyphOf(const Realized& f, char32_t c) {
  QChar buf[2];
  int n = 0;
  if (c > 0xFFFF) {
    buf[0] = QChar::highSurrogate(c);
    buf[1] = QChar::lowSurrogate(c);
    n = 2;
  } else {
    buf[0] = QChar((char16_t)c);
    n = 1;
  }
  quint32 g[2] = {0, 0};
  // The room in g on the way in, the number of glyphs written on the way out; it is therefore set
  // again before the second look-up.
  int ng = 2;
  std::lock_guard<std::mutex> engines(FontEngineMutex());
  if (!f.raw.glyphIndexesForChars(buf, n, g, &ng)) g[0] = 0;
  // Symbol faces may hold their characters at 0xF000 and up, so code 0x41 is tried again as 0xF041
  // when the plain code has no glyph.
  if (g[0] == 0 && f.symbol && c < 0x100) {
    QChar sym((char16_t)(0xF000 + c));
    ng = 1;
    if (!f.raw.glyphIndexesForChars(&sym, 1, g, &ng)) g[0] = 0;
  }
  return g[0];
}
}  // namespace

// Packs the glyph into the low 32 bits and its advance into the high 32: glyph 36 with advance 11
// is 0x0000000B00000024. One atomic word means a reader on another thread never sees a glyph with
// another glyph's advance, and two threads filling the same entry store the same value.
uint64_t Realized::LookUpByte(unsigned char c) {
  const quint32 glyph = GlyphOf(*this, c);
  const uint64_t e = glyph | (uint64_t)(uint32_t)Advance(glyph) << 32;
  byteGlyph[c].store(e, std::memory_order_relaxed);
  return e;
}

// Gives one glyph per code point, in order and with no shaping, so glyphs[i] belongs to chars[i].
// The const is cast away because a look-up may fill the font's caches.
bool GlyphsFor(const Realized& fc, const std::u32string& chars, std::vector<quint32>& glyphs) {
  Realized& f = const_cast<Realized&>(fc);
  glyphs.resize(chars.size());
  for (size_t i = 0; i < chars.size(); ++i) {
    char32_t c = chars[i];
    // These are code points, not windows-1252 bytes: by now 0x80 means U+0080, while the euro sign
    // is 0x20AC and takes the other branch.
    if (c < 256) {
      glyphs[i] = Realized::GlyphOfByte(f.Byte((unsigned char)c));
    } else {
      glyphs[i] = GlyphOf(f, c);
    }
  }
  return true;
}

}  // namespace pfgdi

using namespace pfgdi;

// ---------------------------------------------------------------------------
// Stock fonts and creation.
namespace pfgdi {
// Makes the stock fonts together on the first call, on whichever thread comes first, and returns
// the same objects from then on.
FontObj* StockFont(int index) {
  static FontObj* fonts[8] = {};
  static std::once_flag once;
  std::call_once(once, [] {
    auto make = [](int height, int weight, const char* face, BYTE pitch) {
      FontObj* f = new FontObj;
      f->stock = true;
      f->lf.lfHeight = height;
      f->lf.lfWeight = weight;
      f->lf.lfPitchAndFamily = pitch;
      std::strncpy(f->lf.lfFaceName, face, LF_FACESIZE - 1);
      Register(f);
      return f;
    };
    fonts[0] = make(-13, FW_NORMAL, "Courier New", FIXED_PITCH | FF_MODERN);  // OEM_FIXED_FONT
    fonts[1] = make(-13, FW_NORMAL, "Courier New", FIXED_PITCH | FF_MODERN);  // ANSI_FIXED_FONT
    fonts[2] = make(-13, FW_NORMAL, "Arial", VARIABLE_PITCH | FF_SWISS);      // ANSI_VAR_FONT
    fonts[3] = make(16, FW_BOLD, "Arial", VARIABLE_PITCH | FF_SWISS);         // SYSTEM_FONT
    fonts[4] = make(16, FW_BOLD, "Arial", VARIABLE_PITCH | FF_SWISS);         // DEVICE_DEFAULT_FONT
    fonts[6] = make(-13, FW_NORMAL, "Courier New", FIXED_PITCH | FF_MODERN);  // SYSTEM_FIXED_FONT
    fonts[7] = make(-11, FW_NORMAL, "Arial", VARIABLE_PITCH | FF_SWISS);      // DEFAULT_GUI_FONT
  });
  // The default palette's number, 15, lies among the font numbers 10 to 17. Its slot, fonts[5], is
  // left empty and the number is refused.
  if (index < OEM_FIXED_FONT || index > DEFAULT_GUI_FONT || index == DEFAULT_PALETTE) return nullptr;
  return fonts[index - OEM_FIXED_FONT];
}
}  // namespace pfgdi

// Stores a copy of the description and registers it. No face is looked for here; Dc::Font does
// that on first use, so an unknown name does not make creation fail.
HFONT CreateFontIndirect(const LOGFONT* lf) {
  if (!lf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  FontObj* f = new FontObj;
  f->lf = *lf;
  // The caller's name may fill the whole array; the last byte is forced to zero.
  f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
  return (HFONT)Register(f);
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                 DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                 DWORD pitchAndFamily, LPCSTR face) {
  LOGFONT lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = (BYTE)italic;
  lf.lfUnderline = (BYTE)underline;
  lf.lfStrikeOut = (BYTE)strikeOut;
  lf.lfCharSet = (BYTE)charSet;
  lf.lfOutPrecision = (BYTE)outPrecision;
  lf.lfClipPrecision = (BYTE)clipPrecision;
  lf.lfQuality = (BYTE)quality;
  lf.lfPitchAndFamily = (BYTE)pitchAndFamily;
  // The structure was zeroed and the last byte is not written, so the name stays terminated. A
  // null face leaves it empty, and FamilyFor then goes by pitch and family.
  if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirect(&lf);
}

// Reports the family of the face in use, which may differ from the requested name. The results
// count differently: for "Liberation Sans", 15 bytes, a null buffer returns 16 with the
// terminator, while a buffer of 10 receives 9 bytes and a zero and returns 9.
int GetTextFace(HDC hdc, int count, LPSTR name) {
  Dc* dc = GetDc(hdc);
  if (!dc) return 0;
  const Realized* f = dc->Font();
  if (!f) return 0;
  QByteArray n = f->face->family.toUtf8();
  if (!name) return n.size() + 1;
  if (count <= 0) return 0;
  int k = std::min<int>(count - 1, n.size());
  std::memcpy(name, n.constData(), k);
  name[k] = 0;
  return k;
}

DWORD GetFontData(HDC hdc, DWORD table, DWORD offset, LPVOID buffer, DWORD size) {
  Dc* dc = GetDc(hdc);
  if (!dc || table == 0) return GDI_ERROR;
  const Realized* f = dc->Font();
  if (!f) return GDI_ERROR;
  // The table's first letter is in the lowest byte: 0x70616D63 names "cmap".
  const char tag[4] = {(char)(table & 0xFF), (char)((table >> 8) & 0xFF), (char)((table >> 16) & 0xFF),
                       (char)(table >> 24)};
  QByteArray bytes;
  {
    std::lock_guard<std::mutex> engines(FontEngineMutex());
    bytes = f->raw.fontTable(tag);
  }
  if (bytes.isEmpty() || offset >= (DWORD)bytes.size()) return GDI_ERROR;
  // The test above makes offset smaller than the size, so this cannot wrap. Without a buffer the
  // result is what remains from offset on, not the size of the whole table.
  const DWORD left = (DWORD)bytes.size() - offset;
  if (!buffer || size == 0) return left;
  const DWORD n = std::min(left, size);
  std::memcpy(buffer, bytes.constData() + offset, n);
  return n;
}

// ---------------------------------------------------------------------------
// Layout and drawing of one line.
namespace {

using Run = TextRun;

// Fills the run with glyphs, advances and total width in device pixels, replacing what it held.
// When dx is given, its logical steps take the place of both the font's advances and the extra
// spacing. It is read once per glyph, so for decoded text its entries go with characters, not
// bytes.
bool Layout(Dc* dc, const Realized* f, const char* text, int length, const INT* dx, Run& run) {
  // Single bytes (ASCII, or every byte of a symbol font) map straight through
  // the font's byte table; other text is decoded first.
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
  bool single = f->symbol;
  if (!single) {
    // One byte of 0x80 or more sends the whole text through DecodeText, as it may be part of a
    // longer sequence.
    single = true;
    for (int i = 0; i < length && single; ++i) single = bytes[i] < 0x80;
  }
  int extra = dc->a.charExtra ? dc->DevW(dc->a.charExtra) : 0;
  Realized* rf = const_cast<Realized*>(f);
  run.width = 0;
  if (single) {
    // Glyphs and advances at once, from the font's byte table.
    run.glyphs.resize(length);
    run.adv.resize(length);
    for (int i = 0; i < length; ++i) {
      const uint64_t e = rf->Byte(bytes[i]);
      const int a = dx ? dc->DevW(dx[i]) : Realized::AdvanceOfByte(e) + extra;
      run.glyphs[i] = Realized::GlyphOfByte(e);
      run.adv[i] = a;
      run.width += a;
    }
    return true;
  }
  GlyphsFor(*f, DecodeText(text, length, f->symbol), run.glyphs);
  // Sized by glyphs, since decoding can shorten the text: "né" in UTF-8 is three bytes but two
  // glyphs.
  run.adv.resize(run.glyphs.size());
  for (size_t i = 0; i < run.glyphs.size(); ++i) {
    int a = dx ? dc->DevW(dx[i]) : rf->Advance(run.glyphs[i]) + extra;
    run.adv[i] = a;
    run.width += a;
  }
  return true;
}

// Draws a laid-out run with its reference point at device p, aligned as
// `align` says; fills the text cell with the background colour when opaque.
// With batch (upright, unstretched, transparent text without lines on a
// printer) the glyphs join the DC's pending text instead.
void DrawRun(Dc* dc, const Realized* f, const Run& run, QPoint p, UINT align, bool opaque, int underlineAt = -1,
             bool batch = false) {
  const TEXTMETRIC& tm = f->tm;
  // The left edge relative to the reference point. TA_CENTER contains the bit of TA_RIGHT, so it
  // is compared whole and first; a width of 50 gives -25 centred and -50 right-aligned.
  int x0 = 0;
  if ((align & TA_CENTER) == TA_CENTER)
    x0 = -run.width / 2;
  else if (align & TA_RIGHT)
    x0 = -run.width;
  // The baseline relative to the reference point, y downward. TA_BASELINE contains the bit of
  // TA_BOTTOM and is likewise tested first; top alignment puts the baseline one ascent below the
  // point.
  int base = 0;
  if ((align & TA_BASELINE) == TA_BASELINE)
    base = 0;
  else if (align & TA_BOTTOM)
    base = -tm.tmDescent;
  else
    base = tm.tmAscent;
  Painter& painter = dc->painter;
  if (batch) {
    // Kept for one run with the text before and after it (see Dc::PendingText).
    x0 += p.x();
    base += p.y();
    const QTransform& now = painter.transform();
    // Waiting text was placed under the painter's present transform, so it is flushed before that
    // changes.
    if (now.type() > QTransform::TxTranslate || now.dx() != dc->origin.x() || now.dy() != dc->origin.y()) {
      dc->FlushText();
      painter.setTransform(QTransform::fromTranslate(dc->origin.x(), dc->origin.y()));
    }
    if (painter.compositionMode() != QPainter::CompositionMode_SourceOver) {
      dc->FlushText();
      painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
      dc->dirtyMode = true;
    }
    Dc::PendingText& t = dc->pendingText;
    const COLORREF text = dc->a.text;
    // The waiting glyphs share one colour and one raw font, as a glyph run holds a single font. A
    // colour that cannot join flushes everything waiting, a new font just the glyphs.
    if (!t.Empty() && !dc->KeptTextColour(text) && t.color != dc->Color(text))
      dc->FlushText();
    else if (!t.glyphs.empty() && t.raw != f->raw)
      dc->FlushGlyphs();  // kept fills of the colour stay kept
    if (t.Empty()) {
      t.color = dc->Color(text);
      t.ref = text;
      t.mono = dc->monoTarget;
    }
    if (t.glyphs.empty()) t.raw = f->raw;
    int x = x0;
    for (size_t i = 0; i < run.glyphs.size(); ++i) {
      t.glyphs.push_back(run.glyphs[i]);
      // Positions are absolute in the DC's device space, so glyphs of several calls can stand in
      // one list. Advances of 10 and 12 from x0 = 5 put three glyphs at 5, 15 and 27.
      t.positions.emplace_back(x, base);
      x += run.adv[i];
    }
    dc->Touch(QRect(x0, base - tm.tmAscent, run.width, tm.tmHeight));
    return;
  }
  // Upright text at its natural width is drawn in the DC's own device space;
  // turned or stretched text through a transform of its own.
  const bool plain = f->angle == 0 && f->sx == 1.0;
  QTransform t = QTransform::fromTranslate(dc->origin.x() + p.x(), dc->origin.y() + p.y());
  // Escapement turns counterclockwise, while a positive Qt angle turns clockwise with y downward,
  // hence the minus sign.
  if (f->angle != 0) t.rotate(-f->angle);
  if (plain) {
    x0 += p.x();
    base += p.y();
    const QTransform& now = painter.transform();
    if (now.type() > QTransform::TxTranslate || now.dx() != dc->origin.x() || now.dy() != dc->origin.y())
      painter.setTransform(QTransform::fromTranslate(dc->origin.x(), dc->origin.y()));
  } else {
    painter.setTransform(t);
  }
  if (painter.compositionMode() != QPainter::CompositionMode_SourceOver) {
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    dc->dirtyMode = true;
  }
  QRect cell(x0, base - tm.tmAscent, run.width, tm.tmHeight);
  // Filled under the transform set above, so the background of turned text is turned with it.
  if (opaque) painter.fillRect(cell, dc->Color(dc->a.bk));
  QColor color = dc->Color(dc->a.text);
  if (!run.glyphs.empty()) {
    if (!plain) {
      // Just the glyph shapes need stretching. The advances already include sx, which is why the
      // positions are divided by it below.
      QTransform ts = t;
      ts.scale(f->sx, 1.0);
      painter.setTransform(ts);
    }
    // The font keeps a run and its positions from call to call; the run points
    // at the positions and glyphs without copying them.
    Realized& rf = const_cast<Realized&>(*f);
    std::vector<QPointF>& pos = rf.positions;
    QGlyphRun& gr = rf.glyphRun;
    pos.resize(run.glyphs.size());
    int x = x0;
    for (size_t i = 0; i < run.glyphs.size(); ++i) {
      // The stretch multiplies this back: x = 24 with sx = 1.2 is stored as 20 and lands on 24.
      pos[i] = QPointF(x / f->sx, base);
      x += run.adv[i];
    }
    if (gr.rawFont() != f->raw) gr.setRawFont(f->raw);
    // The run refers to both arrays without owning them, so neither may change before drawGlyphRun
    // returns. A recording Painter takes its own copies there.
    gr.setRawData(run.glyphs.data(), pos.data(), (int)run.glyphs.size());
    const QPen& pen = painter.pen();
    // The pen is left alone when it already fits; dirtyPen is set only when the painter's pen was
    // really replaced.
    if (pen.style() != Qt::SolidLine || pen.brush().style() != Qt::SolidPattern || pen.color() != color) {
      painter.setPen(color);
      dc->dirtyPen = true;
    }
    painter.drawGlyphRun(QPointF(0, 0), gr);
    // The lines drawn below use widths that already include sx, and would be stretched twice if
    // the scaled transform stayed.
    if (!plain) painter.setTransform(t);
  }
  double scale = (double)f->em / f->face->upem;
  int thick = std::max(1, (int)std::lround(f->face->underlineThickness * scale));
  if (f->underline) {
    // underlinePos is negative below the baseline, so subtracting moves down: -217 units at em 20
    // with 2048 units per em rounds to -2, and the line starts at base + 2.
    int y = base - (int)std::lround(f->face->underlinePos * scale);
    painter.fillRect(QRect(x0, y, run.width, thick), color);
  }
  if (f->strike) {
    int y = base - (int)std::lround(f->face->strikePos * scale);
    painter.fillRect(QRect(x0, y, run.width, std::max(1, (int)std::lround(f->face->strikeSize * scale))), color);
  }
  // underlineAt is an index into the glyphs; -1, or an index past the run, draws nothing.
  if (underlineAt >= 0 && underlineAt < (int)run.adv.size()) {
    int ux = x0;
    for (int i = 0; i < underlineAt; ++i) ux += run.adv[i];
    int y = base - (int)std::lround(f->face->underlinePos * scale);
    painter.fillRect(QRect(ux, y, run.adv[underlineAt], thick), color);
  }
  // The mapped cell includes the DC's origin, which is taken off again because Touch gets
  // rectangles in the DC's own device space, as on the plain path.
  QRect bounds = plain ? cell : t.mapRect(cell).translated(-dc->origin);
  if (!plain) painter.setTransform(QTransform::fromTranslate(dc->origin.x(), dc->origin.y()));
  dc->Touch(bounds);
}

// The common path of TextOut and ExtTextOut. The font is resolved before Begin because the choice
// of batching depends on it; the opaque rectangle is filled before the text so that it lies
// beneath; and the DC's clip is put back after drawing.
BOOL TextCore(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, int length, const INT* dx) {
  Dc* dc = GetDc(hdc);
  if (!dc) return FALSE;
  if (length < 0 || (length > 0 && !text)) return FALSE;
  const Realized* f = dc->Font();
  if (!f) return FALSE;
  // Text may wait in the DC when it needs no background, clip, transform or lines of its own, as
  // each of these would have to be drawn in step with it.
  const bool batch = dc->dcKind == kPrinter && !(options & (ETO_OPAQUE | ETO_CLIPPED)) && f->angle == 0 &&
                     f->sx == 1.0 && !f->underline && !f->strike && dc->a.bkMode != OPAQUE;
  if (!dc->Begin(batch)) return FALSE;
  QRect clipRect;
  if (rect) clipRect = dc->DevRect(rect->left, rect->top, rect->right, rect->bottom);
  if ((options & ETO_OPAQUE) && rect) {
    dc->painter.setCompositionMode(QPainter::CompositionMode_Source);
    dc->painter.fillRect(clipRect, dc->Color(dc->a.bk));
    dc->dirtyMode = true;
    dc->Touch(clipRect);
  }
  // Checked after the fill, so an empty string with ETO_OPAQUE still paints its rectangle and
  // succeeds.
  if (length == 0) return TRUE;
  // The DC's own run is used again for each call, so its arrays keep their memory.
  Run& run = dc->textRun;
  Layout(dc, f, text, length, dx, run);
  bool updateCp = (dc->a.align & TA_UPDATECP) != 0;
  // With TA_UPDATECP the x and y arguments are ignored and text starts at the current position.
  POINT ref = updateCp ? dc->a.cp : POINT{x, y};
  POINT d = dc->ToDev(ref.x, ref.y);
  if ((options & ETO_CLIPPED) && rect) {
    // Narrows the DC's clip, or sets one where there was none. ForgetClip and dirtyClip record
    // that the painter no longer has the DC's clip, so ApplyClip restores it after the run.
    dc->painter.setClipRect(clipRect, dc->HasAnyClip() ? Qt::IntersectClip : Qt::ReplaceClip);
    dc->ForgetClip();
    dc->dirtyClip = true;
  }
  DrawRun(dc, f, run, QPoint(d.x, d.y), dc->a.align, dc->a.bkMode == OPAQUE, -1, batch);
  if (dc->dirtyClip) dc->ApplyClip();
  if (updateCp) {
    int w = dc->LogW(run.width);
    // When one horizontal extent is negative, logical x falls as the text moves right, so the step
    // changes sign. Centred text leaves the position where it was, and right-aligned text moves it
    // the other way.
    if (dc->a.wExt.cx != 0 && (dc->a.vExt.cx < 0) != (dc->a.wExt.cx < 0)) w = -w;
    if ((dc->a.align & TA_CENTER) == TA_CENTER)
      w = 0;
    else if (dc->a.align & TA_RIGHT)
      w = -w;
    dc->a.cp.x += w;
  }
  return TRUE;
}

}  // namespace

UINT SetTextAlign(HDC hdc, UINT align) {
  Dc* dc = GetDc(hdc);
  if (!dc) return GDI_ERROR;
  UINT old = dc->a.align;
  dc->a.align = align;
  return old;
}
UINT GetTextAlign(HDC hdc) {
  Dc* dc = GetDc(hdc);
  return dc ? dc->a.align : GDI_ERROR;
}
int SetTextCharacterExtra(HDC hdc, int extra) {
  Dc* dc = GetDc(hdc);
  // Negative spacing is a valid old value, so failure is reported as the lowest int rather than
  // -1.
  if (!dc) return (int)0x80000000;
  int old = dc->a.charExtra;
  dc->a.charExtra = extra;
  return old;
}
int GetTextCharacterExtra(HDC hdc) {
  Dc* dc = GetDc(hdc);
  return dc ? dc->a.charExtra : (int)0x80000000;
}

BOOL TextOut(HDC hdc, int x, int y, LPCSTR text, int length) {
  return TextCore(hdc, x, y, 0, nullptr, text, length, nullptr);
}

// A length above the int range turns negative in the cast, and TextCore refuses it.
BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT length, const INT* dx) {
  return TextCore(hdc, x, y, options, rect, text, (int)length, dx);
}

// ---------------------------------------------------------------------------
// Metrics.
BOOL GetTextMetrics(HDC hdc, LPTEXTMETRIC tm) {
  Dc* dc = GetDc(hdc);
  if (!dc || !tm) return FALSE;
  const Realized* f = dc->Font();
  if (!f) return FALSE;
  *tm = f->tm;
  // The realised font's metrics are in device pixels and serve other calls too, so just the
  // caller's copy is turned into logical units.
  tm->tmHeight = dc->LogH(f->tm.tmHeight);
  tm->tmAscent = dc->LogH(f->tm.tmAscent);
  tm->tmDescent = dc->LogH(f->tm.tmDescent);
  tm->tmInternalLeading = dc->LogH(f->tm.tmInternalLeading);
  tm->tmExternalLeading = dc->LogH(f->tm.tmExternalLeading);
  tm->tmAveCharWidth = dc->LogW(f->tm.tmAveCharWidth);
  tm->tmMaxCharWidth = dc->LogW(f->tm.tmMaxCharWidth);
  // Replaces the fixed 96 that RealizeFont entered.
  tm->tmDigitizedAspectX = dc->dpiX;
  tm->tmDigitizedAspectY = dc->dpiY;
  return TRUE;
}

BOOL GetTextExtentPoint32(HDC hdc, LPCSTR text, int length, LPSIZE size) {
  Dc* dc = GetDc(hdc);
  if (!dc || !size || length < 0 || (length > 0 && !text)) return FALSE;
  const Realized* f = dc->Font();
  if (!f) return FALSE;
  // A run of its own, so measuring leaves the DC's textRun untouched. Empty text measures zero
  // wide but still one cell high.
  Run run;
  Layout(dc, f, text, length, nullptr, run);
  size->cx = dc->LogW(run.width);
  size->cy = dc->LogH(f->tm.tmHeight);
  return TRUE;
}
BOOL GetTextExtentPoint(HDC hdc, LPCSTR text, int length, LPSIZE size) {
  return GetTextExtentPoint32(hdc, text, length, size);
}

namespace {
// Maps a character code the way text output does, so widths match drawn text: 0x80 becomes U+20AC
// in a text font. A lone byte of 0x80 or more is never complete UTF-8 and so is read as
// windows-1252.
char32_t CodeOf(const Realized* f, UINT c) {
  if (f->symbol || c >= 256) return c;
  char b = (char)c;
  std::u32string s = DecodeText(&b, 1, false);
  return s.empty() ? c : s[0];
}
}  // namespace

BOOL GetCharWidth32(HDC hdc, UINT first, UINT last, LPINT widths) {
  Dc* dc = GetDc(hdc);
  if (!dc || !widths || last < first || last - first > 0xFFFF) return FALSE;
  const Realized* f = dc->Font();
  if (!f) return FALSE;
  std::vector<quint32> g;
  for (UINT c = first; c <= last; ++c) {
    GlyphsFor(*f, std::u32string(1, CodeOf(f, c)), g);
    widths[c - first] = dc->LogW(const_cast<Realized*>(f)->Advance(g[0]));
  }
  return TRUE;
}
BOOL GetCharWidth(HDC hdc, UINT first, UINT last, LPINT widths) { return GetCharWidth32(hdc, first, last, widths); }

namespace {
// The outline of a glyph in device units, y upward, stretch and matrix applied.
QPainterPath GlyphPath(const Realized* f, quint32 glyph, const MAT2* m) {
  QPainterPath p;
  {
    // Held just while the outline is fetched; the mapping below works on the path already
    // returned.
    std::lock_guard<std::mutex> engines(FontEngineMutex());
    p = f->raw.pathForGlyph(glyph);
  }
  auto fx = [](const FIXED& v) { return v.value + v.fract / 65536.0; };
  QTransform t(f->sx, 0, 0, -1, 0, 0);  // stretch, then flip y
  // The font's own stretch and flip come first, then the caller's matrix, giving x' = eM11 * x +
  // eM21 * y and y' = eM12 * x + eM22 * y.
  if (m) t = t * QTransform(fx(m->eM11), fx(m->eM12), fx(m->eM21), fx(m->eM22), 0, 0);
  return t.map(p);
}

// Splits a number into a whole part rounded down and a fraction that is never negative: 1.25 is 1
// and 0x4000, while -0.5 is -1 and 0x8000. GlyphPath's fx reads the same form back.
FIXED ToFixed(double v) {
  long long x = std::llround(v * 65536.0);
  FIXED f;
  f.value = (SHORT)(x >> 16);
  f.fract = (WORD)(x & 0xFFFF);
  return f;
}
}  // namespace

BOOL GetCharABCWidths(HDC hdc, UINT first, UINT last, LPABC abc) {
  Dc* dc = GetDc(hdc);
  if (!dc || !abc || last < first || last - first > 0xFFFF) return FALSE;
  const Realized* f = dc->Font();
  if (!f) return FALSE;
  std::vector<quint32> g;
  for (UINT c = first; c <= last; ++c) {
    GlyphsFor(*f, std::u32string(1, CodeOf(f, c)), g);
    int adv = const_cast<Realized*>(f)->Advance(g[0]);
    QRectF b = GlyphPath(f, g[0], nullptr).boundingRect();
    // A blank glyph keeps zeros here, so its whole advance goes to abcC. Otherwise the box is
    // widened to whole pixels: edges at 1.2 and 9.6 with an advance of 11 give 1, 9 and 1, which
    // add up to the advance before conversion.
    int a = 0, w = 0;
    if (!b.isEmpty()) {
      a = (int)std::floor(b.left());
      w = (int)std::ceil(b.right()) - a;
    }
    abc[c - first].abcA = dc->LogW(a);
    abc[c - first].abcB = (UINT)dc->LogW(w);
    abc[c - first].abcC = dc->LogW(adv - a - w);
  }
  return TRUE;
}

// Metrics alone return 1. Outlines return their size in bytes, with or without a buffer, so
// callers can ask for the size first. The path is taken apart into contours, the sizes are added
// up, and then the records are written.
DWORD GetGlyphOutline(HDC hdc, UINT ch, UINT format, LPGLYPHMETRICS gm, DWORD size, LPVOID buffer, const MAT2* mat) {
  Dc* dc = GetDc(hdc);
  if (!dc || !mat) return GDI_ERROR;
  const Realized* f = dc->Font();
  if (!f) return GDI_ERROR;
  quint32 glyph;
  if (format & GGO_GLYPH_INDEX) {
    glyph = ch;
  } else {
    std::vector<quint32> g;
    GlyphsFor(*f, std::u32string(1, CodeOf(f, ch)), g);
    glyph = g[0];
  }
  UINT kind = format & ~GGO_GLYPH_INDEX;
  if (kind != GGO_METRICS && kind != GGO_NATIVE) return GDI_ERROR;
  // Metrics alone, unturned and unscaled (how notation measures its glyphs
  // for every note drawn): kept per realised font.
  const bool identity = mat->eM11.value == 1 && mat->eM11.fract == 0 && mat->eM12.value == 0 && mat->eM12.fract == 0 &&
                        mat->eM21.value == 0 && mat->eM21.fract == 0 && mat->eM22.value == 1 && mat->eM22.fract == 0;
  const bool kept = kind == GGO_METRICS && identity;
  Realized* cached = const_cast<Realized*>(f);
  if (kept) {
    // Covers the map alone and is released before the path is built. Two threads that both miss
    // compute the same metrics and store equal values.
    std::lock_guard<std::mutex> lock(g_metricsMutex);
    auto found = cached->identityMetrics.find(glyph);
    if (found != cached->identityMetrics.end()) {
      if (gm) *gm = found->second;
      return 1;
    }
  }
  QPainterPath path = GlyphPath(f, glyph, mat);
  int adv = const_cast<Realized*>(f)->Advance(glyph);
  if (gm) {
    QRectF b = path.boundingRect();
    auto fx = [](const FIXED& v) { return v.value + v.fract / 65536.0; };
    GLYPHMETRICS m{};
    // A blank glyph such as a space reports a box of one pixel at the origin; its cell increments
    // are still set below.
    if (path.isEmpty() || b.isEmpty()) {
      m.gmBlackBoxX = m.gmBlackBoxY = 1;
      m.gmptGlyphOrigin = POINT{0, 0};
    } else {
      int l = (int)std::floor(b.left()), r = (int)std::ceil(b.right());
      // The path has y upward, so QRectF's top() is the lowest edge and its bottom() the highest.
      // The glyph origin is the upper left corner.
      int bottom = (int)std::floor(b.top()), top = (int)std::ceil(b.bottom());
      m.gmBlackBoxX = (UINT)std::max(1, r - l);
      m.gmBlackBoxY = (UINT)std::max(1, top - bottom);
      m.gmptGlyphOrigin = POINT{l, top};
    }
    m.gmCellIncX = (SHORT)std::lround(adv * fx(mat->eM11));
    m.gmCellIncY = (SHORT)std::lround(adv * fx(mat->eM12));
    *gm = m;
    if (kept) {
      std::lock_guard<std::mutex> lock(g_metricsMutex);
      cached->identityMetrics[glyph] = m;
    }
  }
  if (kind == GGO_METRICS) return 1;

  // Contours: lines merged into one record, quadratic pieces merged while the
  // point between them is the midpoint of their control points (the form in
  // which the font stores them).
  struct Seg {
    WORD type;
    std::vector<QPointF> pts;
  };
  struct Contour {
    QPointF start;
    std::vector<Seg> segs;
  };
  std::vector<Contour> contours;
  QPointF cur;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element& e = path.elementAt(i);
    if (e.isMoveTo()) {
      contours.push_back(Contour{QPointF(e.x, e.y), {}});
      cur = QPointF(e.x, e.y);
    } else if (e.isLineTo()) {
      if (contours.empty()) contours.push_back(Contour{cur, {}});
      QPointF p(e.x, e.y);
      // A line of no length adds nothing and is dropped.
      if (p == cur) continue;
      auto& segs = contours.back().segs;
      if (!segs.empty() && segs.back().type == TT_PRIM_LINE)
        segs.back().pts.push_back(p);
      else
        segs.push_back(Seg{TT_PRIM_LINE, {p}});
      cur = p;
    } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
      if (contours.empty()) contours.push_back(Contour{cur, {}});
      QPointF c1(e.x, e.y), c2(path.elementAt(i + 1).x, path.elementAt(i + 1).y),
          p3(path.elementAt(i + 2).x, path.elementAt(i + 2).y);
      // A cubic takes three path elements, the curve and two data points; the loop's own step
      // covers the first.
      i += 2;
      // Recovers the one control point of a quadratic curve that was stored as a cubic, as the
      // mean of the estimates from both ends. Along one axis, from 0 to 6 with cubic controls 2
      // and 4, the two estimates are (6 - 0) / 2 and (12 - 6) / 2, both 3.
      QPointF q = ((c1 * 3 - cur) / 2 + (c2 * 3 - p3) / 2) / 2;
      auto& segs = contours.back().segs;
      bool merged = false;
      if (!segs.empty() && segs.back().type == TT_PRIM_QSPLINE) {
        std::vector<QPointF>& pts = segs.back().pts;
        // A spline record holds control points and then one end point, so it has at least two
        // points and the last but one is the newest control.
        QPointF prevCtl = pts[pts.size() - 2];
        QPointF mid = (prevCtl + q) / 2;
        if (std::abs(mid.x() - cur.x()) < 1e-3 && std::abs(mid.y() - cur.y()) < 1e-3) {
          // The old end point is implied by its neighbours and gives way to the new control. With
          // points 2 and 4, a next control 6 and end 8, the midpoint of 2 and 6 is 4, so the
          // record becomes 2, 6, 8.
          pts.back() = q;
          pts.push_back(p3);
          merged = true;
        }
      }
      if (!merged) segs.push_back(Seg{TT_PRIM_QSPLINE, {q, p3}});
      cur = p3;
    }
  }
  // The closing line back to the start is implied.
  for (Contour& c : contours) {
    // Just a closing straight line is implied; a curve that ends at the start must stay. A contour
    // left without records is skipped by both loops below.
    if (c.segs.empty() || c.segs.back().type != TT_PRIM_LINE) continue;
    std::vector<QPointF>& pts = c.segs.back().pts;
    if (std::abs(pts.back().x() - c.start.x()) < 1e-6 && std::abs(pts.back().y() - c.start.y()) < 1e-6) {
      pts.pop_back();
      if (pts.empty()) c.segs.pop_back();
    }
  }
  // Must count exactly what the writing loop puts out. A triangle keeps two line points after its
  // closing one is dropped: 16 bytes of header, 4 for the record and 2 * 8 for the points make 36.
  DWORD need = 0;
  for (const Contour& c : contours) {
    if (c.segs.empty()) continue;
    need += sizeof(TTPOLYGONHEADER);
    for (const Seg& s : c.segs) need += 4 + (DWORD)s.pts.size() * sizeof(POINTFX);
  }
  if (!buffer || size == 0) return need;
  if (size < need) return GDI_ERROR;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  for (const Contour& c : contours) {
    if (c.segs.empty()) continue;
    // The header's place is remembered and filled last, since cb counts the header and the records
    // after it. Copies by memcpy avoid relying on the alignment of the caller's buffer.
    uint8_t* headerAt = out;
    TTPOLYGONHEADER h{};
    h.dwType = TT_POLYGON_TYPE;
    h.pfxStart = POINTFX{ToFixed(c.start.x()), ToFixed(c.start.y())};
    out += sizeof h;
    for (const Seg& s : c.segs) {
      WORD type = s.type, n = (WORD)s.pts.size();
      std::memcpy(out, &type, 2);
      std::memcpy(out + 2, &n, 2);
      out += 4;
      for (const QPointF& p : s.pts) {
        POINTFX fx{ToFixed(p.x()), ToFixed(p.y())};
        std::memcpy(out, &fx, sizeof fx);
        out += sizeof fx;
      }
    }
    h.cb = (DWORD)(out - headerAt);
    std::memcpy(headerAt, &h, sizeof h);
  }
  return need;
}

// ---------------------------------------------------------------------------
// DrawText.
int DrawText(HDC hdc, LPCSTR text, int length, LPRECT rect, UINT format) {
  Dc* dc = GetDc(hdc);
  if (!dc || !rect || (!text && length != 0)) return 0;
  if (length < 0) length = text ? (int)std::strlen(text) : 0;
  const Realized* f = dc->Font();
  if (!f) return 0;
  std::string s(text ? text : "", length);
  struct Line {
    std::string text;
    int prefix = -1;  // byte index of the marked character
  };
  // Prefix characters.
  std::vector<Line> raw(1);
  // Splits the text into lines and strips the prefix marks. "Save && E&xit" becomes "Save & Exit"
  // with prefix 8, the byte index of the x. A later mark in a line replaces an earlier one, and a
  // single & at the very end is dropped.
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (!(format & DT_NOPREFIX) && c == '&') {
      if (i + 1 < s.size() && s[i + 1] == '&') {
        raw.back().text += '&';
        ++i;
      } else if (i + 1 < s.size()) {
        raw.back().prefix = (int)raw.back().text.size();
      }
      continue;
    }
    if (c == '\r') continue;
    if (c == '\n' && !(format & DT_SINGLELINE)) {
      raw.emplace_back();
      continue;
    }
    if (c == '\t' && (format & DT_EXPANDTABS)) {
      // Fills up to the next multiple of eight bytes: after "ab" six spaces are added, after eight
      // characters another eight.
      raw.back().text += std::string(8 - raw.back().text.size() % 8, ' ');
      continue;
    }
    raw.back().text += (c == '\n') ? ' ' : c;
  }
  QRect box = dc->DevRect(rect->left, rect->top, rect->right, rect->bottom);
  auto width = [&](const std::string& t) {
    Run r;
    Layout(dc, f, t.data(), (int)t.size(), nullptr, r);
    return r.width;
  };
  std::vector<Line> lines;
  for (Line& l : raw) {
    if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE) || width(l.text) <= box.width()) {
      lines.push_back(l);
      continue;
    }
    // Break at spaces; a word wider than the box stays whole on its line.
    size_t pos = 0;
    while (pos < l.text.size()) {
      // `end` moves on word by word, and lastFit is the end of the longest piece that fits. The
      // first word is accepted whatever its width, so the loop makes progress. In a box ten equal
      // characters wide, "one two three four" breaks into "one two" and "three four".
      size_t end = pos, lastFit = std::string::npos;
      while (end <= l.text.size()) {
        size_t sp = l.text.find(' ', end);
        if (sp == std::string::npos) sp = l.text.size();
        if (width(l.text.substr(pos, sp - pos)) <= box.width() || lastFit == std::string::npos)
          lastFit = sp;
        else
          break;
        if (width(l.text.substr(pos, sp - pos)) > box.width()) break;
        end = sp + 1;
      }
      Line piece;
      piece.text = l.text.substr(pos, lastFit - pos);
      // The mark goes to the piece that contains it, counted from that piece's start.
      if (l.prefix >= (int)pos && l.prefix < (int)lastFit) piece.prefix = l.prefix - (int)pos;
      lines.push_back(piece);
      // Spaces at the break belong to neither line.
      pos = lastFit;
      while (pos < l.text.size() && l.text[pos] == ' ') ++pos;
    }
  }
  int lineH = f->tm.tmHeight + ((format & DT_EXTERNALLEADING) ? f->tm.tmExternalLeading : 0);
  int total = lineH * (int)lines.size();
  int maxW = 0;
  for (const Line& l : lines) maxW = std::max(maxW, width(l.text));
  // Measures only: the top left corner stays, and right and bottom are moved to enclose the lines
  // as broken above, so the width passed in decides the breaks.
  if (format & DT_CALCRECT) {
    POINT tl = dc->ToDev(rect->left, rect->top);
    POINT logBr = dc->ToLog(tl.x + maxW, tl.y + total);
    rect->right = logBr.x;
    rect->bottom = logBr.y;
    return dc->LogH(total);
  }
  if (!dc->Begin()) return 0;
  if (!(format & DT_NOCLIP)) {
    dc->painter.setClipRect(box, dc->HasAnyClip() ? Qt::IntersectClip : Qt::ReplaceClip);
    dc->ForgetClip();
    dc->dirtyClip = true;
  }
  int y = box.top();
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER)
      y = box.top() + (box.height() - lineH) / 2;
    else if (format & DT_BOTTOM)
      y = box.bottom() + 1 - lineH;
  }
  for (const Line& l : lines) {
    Run run;
    Layout(dc, f, l.text.data(), (int)l.text.size(), nullptr, run);
    int x = box.left();
    if (format & DT_CENTER)
      x = box.left() + (box.width() - run.width) / 2;
    else if (format & DT_RIGHT)
      x = box.right() + 1 - run.width;
    int underline = -1;
    // DrawRun counts glyphs while the prefix counts bytes, so the text before the mark is decoded
    // and counted: after "é" in UTF-8 the byte index 2 becomes glyph 1.
    if (l.prefix >= 0) underline = (int)DecodeText(l.text.data(), l.prefix, f->symbol).size();
    // The position is already worked out here, so the DC's own text alignment is not applied and
    // its current position does not move.
    DrawRun(dc, f, run, QPoint(x, y), TA_LEFT | TA_TOP, dc->a.bkMode == OPAQUE, underline);
    y += lineH;
  }
  if (dc->dirtyClip) dc->ApplyClip();
  return dc->LogH(total);
}

// ---------------------------------------------------------------------------
int PfRegisterFontFolder(const char* path) {
  // Returns the number of font families added, and 0 when the path is null or missing or there is
  // no GUI application.
  if (!path || !HaveGui()) return 0;
  QDir dir(QString::fromUtf8(path));
  if (!dir.exists()) return 0;
  int added = 0;
  const QStringList files =
      dir.entryList({"*.ttf", "*.otf", "*.ttc", "*.TTF", "*.OTF", "*.TTC"}, QDir::Files, QDir::Name);
  for (const QString& file : files) {
    int id = QFontDatabase::addApplicationFont(dir.filePath(file));
    // A negative id means that Qt did not accept the file; it is skipped and the others still
    // count.
    if (id >= 0) added += (int)QFontDatabase::applicationFontFamilies(id).size();
  }
  if (added) {
    // The map is cleared and the number raised under one lock, so a font that Dc::Font resets to
    // the new generation cannot pick up a face from the old map.
    std::lock_guard<std::mutex> lock(g_faceMutex);
    g_faces.clear();  // names may now resolve to the new faces (old faces stay alive)
    ++g_generation;
  }
  return added;
}

// Registers the fonts in the program's own folder once and returns the same count afterwards. A
// result of 0 is not taken as done, so a call made before the GUI application exists can be
// repeated later with success. The lock is held throughout, so a second thread waits for the first
// to finish.
int PfRegisterSuiteFonts() {
  static std::mutex once;
  static int registered = 0;
  std::lock_guard<std::mutex> lock(once);
  if (registered > 0) return registered;
  std::string folder = std::string(PfProgramDir().c_str()) + "/Fonts";
  registered = PfRegisterFontFolder(folder.c_str());
  return registered;
}
