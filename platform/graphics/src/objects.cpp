// Handle table, stock objects, pens, brushes, palettes and object selection.
#include <atomic>
#include <cstring>
#include <mutex>

#include "gdi_internal.h"

namespace pfgdi {
namespace handles {
// Keeps the table that ties handles to objects, and makes the stock objects, pens, brushes and
// palettes that live in it. Register builds a handle from a slot index and a generation count, and
// Unregister empties the slot and moves the count on, so a reused slot yields a different handle.
// Selecting an object into a DC takes a reference and releases the one on the object it replaces.
// Deleting an object that is still referenced only marks it, and the last Unref then frees it; a
// bitmap selected in a memory DC is refused instead.
std::atomic<Slot*> g_chunks[kChunks];
}  // namespace handles
using namespace handles;

namespace {
// Guards the free list, the next index and the slot changes in Register and Unregister.
std::mutex g_tableMutex;
std::vector<uint32_t> g_free;
// Index 0 is not handed out, so a handle is nonzero even at generation 0, and 0 can stand for
// failure.
uint32_t g_next = 1;
}  // namespace

// Returns 0 when the free list is empty and the indexes have run out; the object then has no slot.
uintptr_t Register(Object* obj) {
  std::lock_guard<std::mutex> lock(g_tableMutex);
  uint32_t index;
  if (!g_free.empty()) {
    index = g_free.back();
    g_free.pop_back();
  } else {
    if (g_next >= (uint32_t)kChunks * kChunkSize) return 0;
    index = g_next++;
    // A chunk is allocated when its first index is handed out. The release store makes its
    // constructed slots visible to a thread that loads the pointer with acquire. Chunks are not
    // moved afterwards, so slot addresses stay fixed.
    int c = index >> kChunkBits;
    if (!g_chunks[c].load(std::memory_order_relaxed))
      g_chunks[c].store(new Slot[kChunkSize], std::memory_order_release);
  }
  Slot* s = SlotAt(index);
  uint32_t gen = s->gen.load(std::memory_order_relaxed);
  s->obj.store(obj, std::memory_order_release);
  // The generation sits above the index. If kSlotBits were 16, generation 3 and index 5 would give
  // 0x30005.
  obj->handle = ((uintptr_t)gen << kSlotBits) | index;
  return obj->handle;
}

void Unregister(Object* obj) {
  std::lock_guard<std::mutex> lock(g_tableMutex);
  uint32_t index = (uint32_t)(obj->handle & ((1u << kSlotBits) - 1));
  Slot* s = SlotAt(index);
  // The slot must still hold this very object. A second call is harmless: the handle is 0 by then,
  // and slot 0 holds no object.
  if (!s || s->obj.load(std::memory_order_relaxed) != obj) return;
  s->obj.store(nullptr, std::memory_order_release);
  uint32_t gen = s->gen.load(std::memory_order_relaxed) + 1;
  // The count stays below 2^30 and wraps to 1, not 0.
  if (gen >= (1u << 30)) gen = 1;
  s->gen.store(gen, std::memory_order_release);
  g_free.push_back(index);
  obj->handle = 0;
}

void Ref(Object* o) {
  if (o) ++o->refs;
}

void Unref(Object* o) {
  if (!o) return;
  // fetch_sub returns the old count, so 1 becomes 0 here. An object that reaches 0 without
  // pendingDelete lives on, merely unselected, until DeleteObject is called.
  if (o->refs.fetch_sub(1) - 1 <= 0 && o->pendingDelete && !o->stock) {
    Unregister(o);
    delete o;
  }
}

// COLORREF keeps red in the low byte and QRgb keeps it in bits 16 to 23, so a cast would swap red
// and blue: 0x0000FF becomes 0xFFFF0000.
QRgb ToRgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }
COLORREF FromRgb(QRgb c) { return RGB(qRed(c), qGreen(c), qBlue(c)); }
QColor MonoOf(QColor c) {
  // The weights add up to 100, so the result stays within 0 to 255. Pure green gives 150 and turns
  // white; pure red gives 76 and turns black.
  int lum = (c.red() * 30 + c.green() * 59 + c.blue() * 11) / 100;
  return lum >= 128 ? QColor(255, 255, 255) : QColor(0, 0, 0);
}

// ---------------------------------------------------------------------------
// Stock objects: made once, never freed.
namespace {
template <class T>
T* MakeStock(T* o) {
  // Marked before it gets a handle, so that no lookup can find it unmarked and delete it.
  o->stock = true;
  Register(o);
  return o;
}
// Array positions follow the stock constants: brushes run from WHITE_BRUSH to NULL_BRUSH and pens
// from WHITE_PEN to NULL_PEN. StockBrush and StockPen index by them, so the order of creation
// below matters.
struct Stock {
  Brush* brushes[6];
  Pen* pens[3];
  Brush* dcBrush;
  Pen* dcPen;
  Palette* palette;
  Bitmap* bitmap;
  Stock() {
    const COLORREF greys[5] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128), RGB(64, 64, 64), 0};
    for (int i = 0; i < 5; ++i) {
      brushes[i] = MakeStock(new Brush);
      brushes[i]->color = greys[i];
    }
    brushes[5] = MakeStock(new Brush);
    brushes[5]->style = BS_NULL;
    const COLORREF penColors[2] = {RGB(255, 255, 255), 0};
    for (int i = 0; i < 2; ++i) {
      pens[i] = MakeStock(new Pen);
      pens[i]->color = penColors[i];
    }
    pens[2] = MakeStock(new Pen);
    pens[2]->style = PS_NULL;
    dcBrush = MakeStock(new Brush);
    dcBrush->dcBrush = true;
    dcPen = MakeStock(new Pen);
    dcPen->dcPen = true;
    // The default palette: the 20 static colours.
    palette = MakeStock(new Palette);
    static const BYTE kStatic[20][3] = {{0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},
                                        {0, 0, 128},     {128, 0, 128},   {0, 128, 128},   {192, 192, 192},
                                        {192, 220, 192}, {166, 202, 240}, {255, 251, 240}, {160, 160, 164},
                                        {128, 128, 128}, {255, 0, 0},     {0, 255, 0},     {255, 255, 0},
                                        {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
    // Flags of 0 also keep AnimatePalette from changing these entries, since it writes only those
    // marked PC_RESERVED.
    for (auto& c : kStatic) palette->entries.push_back(PALETTEENTRY{c[0], c[1], c[2], 0});
    bitmap = MakeStock(new Bitmap);
    bitmap->image = QImage(1, 1, QImage::Format_RGB32);
    bitmap->image.fill(Qt::black);
    bitmap->mono = true;
    bitmap->bitsPixel = 1;
  }
};
Stock& TheStock() {
  // Built on first use, with the language guarding against two threads doing so at once. It is
  // left on the heap so that the objects outlast static destructors. The constructor calls
  // Register, so a first call while holding g_tableMutex would deadlock.
  static Stock* s = new Stock;
  return *s;
}
}  // namespace

Bitmap* StockBitmap() { return TheStock().bitmap; }
Brush* StockBrush(int index) {
  if (index >= WHITE_BRUSH && index <= NULL_BRUSH) return TheStock().brushes[index];
  if (index == DC_BRUSH) return TheStock().dcBrush;
  return nullptr;
}
Pen* StockPen(int index) {
  // Pen constants follow the brush ones, so the offset is removed: BLACK_PEN is 7 and WHITE_PEN 6,
  // giving pens[1].
  if (index >= WHITE_PEN && index <= NULL_PEN) return TheStock().pens[index - WHITE_PEN];
  if (index == DC_PEN) return TheStock().dcPen;
  return nullptr;
}
Palette* StockPalette() { return TheStock().palette; }

}  // namespace pfgdi

using namespace pfgdi;

HGDIOBJ GetStockObject(int index) {
  if (Brush* b = StockBrush(index)) return (HGDIOBJ)b->handle;
  if (Pen* p = StockPen(index)) return (HGDIOBJ)p->handle;
  if (FontObj* f = StockFont(index)) return (HGDIOBJ)f->handle;
  if (index == DEFAULT_PALETTE) return (HGDIOBJ)StockPalette()->handle;
  return nullptr;
}

BOOL DeleteObject(HGDIOBJ obj) {
  Object* o = Lookup(obj);
  // DCs and icons have their own release calls; DestroyIcon is the one for icons.
  if (!o || o->kind == kDc || o->kind == kIcon) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Reports success without doing anything, so callers may delete whatever GetStockObject gave
  // them.
  if (o->stock) return TRUE;
  if (o->kind == kBitmap && static_cast<Bitmap*>(o)->selectedIn) {
    // A bitmap selected into a memory DC cannot be deleted.
    return FALSE;
  }
  // The object is still selected somewhere. Its handle stays registered until the last Unref
  // removes it.
  if (o->refs > 0) {
    o->pendingDelete = true;
    return TRUE;
  }
  Unregister(o);
  delete o;
  return TRUE;
}

DWORD GetObjectType(HGDIOBJ obj) {
  Object* o = Lookup(obj);
  if (!o || o->kind == kIcon) return 0;
  if (o->kind == kDc) {
    Dc* dc = static_cast<Dc*>(o);
    return dc->dcKind == kMemory ? OBJ_MEMDC : OBJ_DC;
  }
  if (o->kind == kPen && static_cast<Pen*>(o)->ext) return OBJ_EXTPEN;
  // The kind is returned unchanged, so the kind values must stay equal to the OBJ_ constants.
  return o->kind;
}

int GetObject(HGDIOBJ obj, int size, LPVOID buffer) {
  Object* o = Lookup(obj);
  if (!o) return 0;
  // Without a buffer this returns the size needed; a short buffer gets the leading bytes and their
  // count. A size of 4 for a LOGPEN copies 4 bytes and returns 4.
  auto put = [&](const void* rec, int n) -> int {
    if (!buffer) return n;
    if (size < n) n = size;
    std::memcpy(buffer, rec, n);
    return n;
  };
  switch (o->kind) {
    case kPen: {
      Pen* p = static_cast<Pen*>(o);
      if (p->ext) {
        EXTLOGPEN e{};
        e.elpPenStyle = p->style;
        e.elpWidth = p->width;
        e.elpBrushStyle = BS_SOLID;
        e.elpColor = p->color;
        // The record stops before the style entries, whose count is left at 0.
        return put(&e, (int)offsetof(EXTLOGPEN, elpStyleEntry));
      }
      LOGPEN lp{p->style, POINT{p->width, 0}, p->color};
      return put(&lp, sizeof lp);
    }
    case kBrush: {
      Brush* b = static_cast<Brush*>(o);
      // A system colour is looked up at the time of the query, so the answer follows later changes
      // to it.
      LOGBRUSH lb{b->style, b->sysColor >= 0 ? GetSysColor(b->sysColor) : b->color, (ULONG_PTR)b->hatch};
      return put(&lb, sizeof lb);
    }
    case kFont: return put(&static_cast<FontObj*>(o)->lf, sizeof(LOGFONT));
    case kPalette: {
      WORD n = (WORD) static_cast<Palette*>(o)->entries.size();
      return put(&n, sizeof n);
    }
    case kBitmap: {
      Bitmap* b = static_cast<Bitmap*>(o);
      DIBSECTION ds{};
      ds.dsBm.bmWidth = b->UnitSize().width();
      ds.dsBm.bmHeight = b->UnitSize().height();
      ds.dsBm.bmPlanes = 1;
      ds.dsBm.bmBitsPixel = (WORD)b->bitsPixel;
      // Rows of ordinary bitmaps are padded to 2 bytes: 17 pixels at 1 bit give (17 + 15) / 16 * 2
      // = 4 bytes. Sections use the DIB stride instead.
      ds.dsBm.bmWidthBytes = b->dibSection ? (LONG)PfDibStride(ds.dsBm.bmWidth, (WORD)b->bitsPixel)
                                           : ((ds.dsBm.bmWidth * b->bitsPixel + 15) / 16) * 2;
      if (b->dibSection) {
        ds.dsBm.bmBits = b->dibBits.data();
        ds.dsBmih = b->dibHeader;
        std::memcpy(ds.dsBitfields, b->dibMasks, sizeof ds.dsBitfields);
        // The full record goes only to a buffer large enough for it. Otherwise, and for a size
        // query, a section answers with the plain BITMAP, its bits pointer included.
        if (buffer && size >= (int)sizeof(DIBSECTION)) return put(&ds, sizeof ds);
      }
      return put(&ds.dsBm, sizeof(BITMAP));
    }
    default: return 0;
  }
}

namespace {
// Replaces one selected object of the current attributes, keeping counts.
template <class T>
HGDIOBJ Swap(T*& slot, T* obj) {
  T* old = slot;
  // Selecting the same object again leaves the counts alone.
  if (old == obj) return (HGDIOBJ)(old ? old->handle : 0);
  Ref(obj);
  slot = obj;
  // The handle is read before Unref, which may delete the old object if it was waiting for that.
  HGDIOBJ prev = (HGDIOBJ)(old ? old->handle : 0);
  Unref(old);
  return prev;
}
}  // namespace

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
  Dc* dc = GetDc(hdc);
  Object* o = Lookup(obj);
  if (!dc || !o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  switch (o->kind) {
    case kPen: dc->dirtyPen = true; return Swap(dc->a.pen, static_cast<Pen*>(o));
    case kBrush: dc->dirtyBrush = true; return Swap(dc->a.brush, static_cast<Brush*>(o));
    case kFont: return Swap(dc->a.font, static_cast<FontObj*>(o));
    // Regions are the exception: the result is the region's complexity code, not a previous
    // object.
    case kRegion: return (HGDIOBJ)(intptr_t)SelectClipRgn(hdc, (HRGN)obj);
    case kBitmap: {
      Bitmap* b = static_cast<Bitmap*>(o);
      if (dc->dcKind != kMemory) return nullptr;
      if (b->selectedIn && b->selectedIn != dc) return nullptr;  // one DC at a time
      Bitmap* old = dc->a.bitmap;
      // The old bitmap is used without a null check, so a memory DC must hold a bitmap at all
      // times.
      if (old == b) return (HGDIOBJ)old->handle;
      // Painting has to finish on the old image first. Then a section's drawn pixels go back to
      // its bits, and the new bitmap's bits are read into its image before the DC is pointed at
      // it.
      dc->End();
      if (old->dibSection) old->StoreToBits();
      old->selectedIn = nullptr;
      if (b->dibSection) b->SyncFromBits();
      // The stock bitmap gets no owner, so several DCs can hold it at once.
      if (!b->stock) b->selectedIn = dc;
      Ref(b);
      dc->a.bitmap = b;
      dc->SetTarget(&b->image, &b->image, b->UnitSize());
      dc->scale = b->image.devicePixelRatio();
      dc->monoTarget = b->mono;
      // Taken before Unref for the same reason as in Swap.
      HGDIOBJ prev = (HGDIOBJ)old->handle;
      Unref(old);
      return prev;
    }
    default: return nullptr;
  }
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  Dc* dc = GetDc(hdc);
  if (!dc) return nullptr;
  Object* o = nullptr;
  switch (type) {
    case OBJ_PEN:
    case OBJ_EXTPEN: o = dc->a.pen; break;
    case OBJ_BRUSH: o = dc->a.brush; break;
    case OBJ_FONT: o = dc->a.font; break;
    case OBJ_PAL: o = dc->a.palette; break;
    case OBJ_BITMAP: o = dc->a.bitmap; break;
    default: break;
  }
  // The handle is borrowed: no reference is added for the caller.
  return o ? (HGDIOBJ)o->handle : nullptr;
}

// ---------------------------------------------------------------------------
// Pens and brushes.
// Styles given by the caller (user styles) are not offered.
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount, const DWORD* styles) {
  (void)styleCount;
  (void)styles;
  // Refuses styles numbered above PS_INSIDEFRAME, which include PS_USERSTYLE and PS_ALTERNATE.
  if ((style & PS_STYLE_MASK) > PS_INSIDEFRAME) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if ((style & PS_TYPE_MASK) == PS_COSMETIC && width != 1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Pen* p = new Pen;
  p->style = style;
  p->width = (int)width;
  p->color = brush ? brush->lbColor : 0;
  p->ext = true;
  // A null brush makes the pen invisible but keeps its type, cap and join bits.
  if (brush && brush->lbStyle == BS_NULL) p->style = (style & ~PS_STYLE_MASK) | PS_NULL;
  return (HPEN)Register(p);
}

HPEN CreatePen(int style, int width, COLORREF color) {
  // Unlike ExtCreatePen, unknown styles are not an error here but fall back to solid.
  if (style < PS_SOLID || style > PS_INSIDEFRAME) style = PS_SOLID;
  Pen* p = new Pen;
  p->style = (DWORD)style;
  p->width = width < 0 ? 0 : width;
  // Wider pens only draw solid lines.
  if (p->width > 1 && style >= PS_DASH && style <= PS_DASHDOTDOT) p->style = PS_SOLID;
  p->color = color;
  return (HPEN)Register(p);
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
  if (!pen) return nullptr;
  // Only x of the width point counts, and the style and width corrections of CreatePen apply.
  return CreatePen((int)pen->lopnStyle, pen->lopnWidth.x, pen->lopnColor);
}

HBRUSH CreateSolidBrush(COLORREF color) {
  Brush* b = new Brush;
  b->color = color;
  return (HBRUSH)Register(b);
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Brush* b = new Brush;
  b->style = BS_HATCHED;
  b->hatch = hatch;
  b->color = color;
  return (HBRUSH)Register(b);
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  Bitmap* bm = Get<Bitmap>(bitmap, kBitmap);
  if (!bm) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (bm->dibSection) bm->SyncFromBits();
  Brush* b = new Brush;
  b->style = BS_PATTERN;
  // The pattern is a fixed 8x8 copy, so the bitmap may be deleted afterwards. Smaller bitmaps
  // repeat: with a width of 4, x = 5 reads column 1. Larger ones give their top left corner. The
  // max calls avoid a remainder by 0.
  QImage pat(8, 8, QImage::Format_RGB32);
  const QImage unit = bm->UnitImage();
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      pat.setPixel(x, y, unit.pixel(x % std::max(1, unit.width()), y % std::max(1, unit.height())));
  b->pattern = pat;
  b->monoPattern = bm->mono;
  return (HBRUSH)Register(b);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
  if (!lb) return nullptr;
  switch (lb->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(lb->lbColor);
    // This is the shared stock brush, which DeleteObject leaves alone, so callers can treat it
    // like a new one.
    case BS_NULL: return (HBRUSH)GetStockObject(NULL_BRUSH);
    case BS_HATCHED: return CreateHatchBrush((int)lb->lbHatch, lb->lbColor);
    // For this style lbHatch carries a bitmap handle instead of a hatch number.
    case BS_PATTERN: return CreatePatternBrush((HBITMAP)lb->lbHatch);
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
}

// ---------------------------------------------------------------------------
// Palettes.
HPALETTE CreatePalette(const LOGPALETTE* lp) {
  if (!lp || lp->palVersion != 0x300 || lp->palNumEntries == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Palette* p = new Palette;
  // The entries are copied, so the caller's record can go away after the call.
  p->entries.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
  return (HPALETTE)Register(p);
}

HPALETTE CreateHalftonePalette(HDC) {
  // LOGPALETTE ends in an array declared with one entry, so the buffer needs extra room behind it.
  // The loops fill 6 * 6 * 6 = 216 entries, with levels 51 apart from 0 to 255.
  std::vector<uint8_t> buf(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY));
  LOGPALETTE* lp = reinterpret_cast<LOGPALETTE*>(buf.data());
  lp->palVersion = 0x300;
  int n = 0;
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        lp->palPalEntry[n++] = PALETTEENTRY{(BYTE)(r * 51), (BYTE)(g * 51), (BYTE)(b * 51), 0};
  lp->palNumEntries = (WORD)n;
  return CreatePalette(lp);
}

HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL) {
  Dc* dc = GetDc(hdc);
  Palette* p = Get<Palette>(palette, kPalette);
  if (!dc || !p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Both are marked so that pen and brush are set up again under the new palette.
  dc->dirtyPen = dc->dirtyBrush = true;
  return (HPALETTE)Swap(dc->a.palette, p);
}

// A true-colour display has no hardware palette: nothing to map.
UINT RealizePalette(HDC hdc) { return GetDc(hdc) ? 0 : GDI_ERROR; }

UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF color) {
  Palette* p = Get<Palette>(palette, kPalette);
  if (!p || p->entries.empty()) return CLR_INVALID;
  int r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
  UINT best = 0;
  long bestD = -1;
  for (size_t i = 0; i < p->entries.size(); ++i) {
    const PALETTEENTRY& e = p->entries[i];
    long d = (long)(e.peRed - r) * (e.peRed - r) + (long)(e.peGreen - g) * (e.peGreen - g) +
             (long)(e.peBlue - b) * (e.peBlue - b);
    // Squared distance decides, and the strict comparison keeps the lowest index on a tie. With
    // black and white entries, RGB(100, 100, 100) scores 30000 against 72075 and gets index 0.
    if (bestD < 0 || d < bestD) {
      bestD = d;
      best = (UINT)i;
    }
  }
  return best;
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, LPPALETTEENTRY entries) {
  Palette* p = Get<Palette>(palette, kPalette);
  if (!p) return 0;
  if (!entries) return (UINT)p->entries.size();
  UINT n = 0;
  // Stops at the palette's end: start 18 and count 5 on 20 entries copy 2 and return 2.
  for (; n < count && start + n < p->entries.size(); ++n) entries[n] = p->entries[start + n];
  return n;
}

UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries) {
  Palette* p = Get<Palette>(palette, kPalette);
  // Stock palettes are shared by the whole process, so writes to them are refused.
  if (!p || !entries || p->stock) return 0;
  UINT n = 0;
  for (; n < count && start + n < p->entries.size(); ++n) p->entries[start + n] = entries[n];
  return n;
}

BOOL AnimatePalette(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries) {
  Palette* p = Get<Palette>(palette, kPalette);
  if (!p || !entries) return FALSE;
  for (UINT n = 0; n < count && start + n < p->entries.size(); ++n)
    if (p->entries[start + n].peFlags & PC_RESERVED) p->entries[start + n] = entries[n];
  return TRUE;
}

BOOL ResizePalette(HPALETTE palette, UINT count) {
  Palette* p = Get<Palette>(palette, kPalette);
  if (!p || p->stock || count == 0 || count > 1024) return FALSE;
  // Growing adds black entries with no flags; shrinking drops the tail.
  p->entries.resize(count, PALETTEENTRY{0, 0, 0, 0});
  return TRUE;
}

// No system palette on a true-colour display.
UINT GetSystemPaletteEntries(HDC hdc, UINT, UINT, LPPALETTEENTRY) {
  (void)hdc;
  return 0;
}
UINT SetSystemPaletteUse(HDC hdc, UINT use) {
  if (!GetDc(hdc) || (use != SYSPAL_STATIC && use != SYSPAL_NOSTATIC)) return SYSPAL_ERROR;
  // The request is checked but not stored, so GetSystemPaletteUse keeps answering SYSPAL_STATIC.
  return SYSPAL_STATIC;
}
UINT GetSystemPaletteUse(HDC hdc) { return GetDc(hdc) ? SYSPAL_STATIC : SYSPAL_ERROR; }
