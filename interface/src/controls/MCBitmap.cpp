/*
 * Holds pictures as packed DIBs, one block of header, colour table and pixel rows, and draws them
 * through GDI calls. Packed bytes live in one table of the program under text keys, filled by
 * callers, by makers run on first need, or from ".bmp" files in the resource module's folder. A
 * bitmap either points into that table or owns a copy of the block, and writes to a shared block
 * go through a copy made first. The image manager loads a name once, maps its colours, makes its
 * GDI section last and then hands out the same object. Denser forms of a picture are looked up
 * when a draw or a copy first asks for them.
 */
#include "interface/controls/MCBitmap.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "interface/registry/MCUtilities.h"
#include "platform/debug.h"
#include "platform/graphics_qt.h"
#include "platform/path.h"

#ifndef MAKEINTRESOURCE
// Carries a 16-bit id in a pointer's value. The WORD cast keeps it below 65536, which is how
// IsIntName tells it from text, so the result must not be read as a string.
#define MAKEINTRESOURCE(i) ((const char*)((uintptr_t)((WORD)(i))))
#endif

namespace {

std::map<std::string, std::vector<BYTE>>& Resources() {
  // Built at the first call, so code that registers pictures during static initialisation finds
  // the table ready. Adding other keys leaves stored byte blocks where they are; replacing or
  // erasing a key ends the pointers into its bytes.
  static std::map<std::string, std::vector<BYTE>> resources;
  return resources;
}

// Null passes this test as well, so callers for whom null differs from an id check for it
// separately.
bool IsIntName(const char* name) { return ((uintptr_t)name >> 16) == 0; }

// The makers of pictures not drawn yet, by the keys of the names they make.
std::map<std::string, void (*)()>& Makers() {
  static std::map<std::string, void (*)()> makers;
  return makers;
}

// Runs the maker of the key, if one waits; its names leave the table first,
// so that its own look-ups do not run it again.
void RunMakerOf(const std::string& key) {
  auto it = Makers().find(key);
  if (it == Makers().end()) return;
  // The pointer is copied out because the loop below erases the entry that the iterator stands on.
  void (*maker)() = it->second;
  // One maker can stand under several names. Erasing them all means that a maker of three pictures
  // runs once, whichever of the three is asked for first.
  for (auto m = Makers().begin(); m != Makers().end();) m = m->second == maker ? Makers().erase(m) : std::next(m);
  maker();
}

// Whether a packed DIB is whole: a known header, a colour table and all the
// pixel rows inside the given size.
bool IsWholeDib(const BYTE* data, size_t size) {
  if (!data || size < sizeof(BITMAPINFOHEADER)) return false;
  BITMAPINFOHEADER h;
  // Copied rather than cast, since the bytes come with no promise of alignment.
  memcpy(&h, data, sizeof h);
  if (h.biSize != sizeof h || h.biWidth <= 0 || h.biHeight <= 0 || h.biPlanes != 1) return false;
  if (h.biCompression != BI_RGB) return false;
  if (h.biBitCount != 1 && h.biBitCount != 4 && h.biBitCount != 8 && h.biBitCount != 16 && h.biBitCount != 24 &&
      h.biBitCount != 32)
    return false;
  // These are the size limits of Create, so a picture accepted here is not refused there for its
  // size.
  if (h.biWidth > 32767 || h.biHeight > 32767) return false;
  const int full = MCBitmap::ColorsFor(h.biBitCount);
  // A zero biClrUsed stands for the full table of the depth. An 8-bit picture stating 16 colours
  // has a table of 64 bytes instead of 1024, and its pixels start that much earlier.
  const size_t colors = h.biClrUsed ? h.biClrUsed : (size_t)full;
  if (colors > 256) return false;
  const size_t need =
      sizeof h + colors * 4 + (size_t)MCBitmap::CalcDataSize(CSize(h.biWidth, h.biHeight), h.biBitCount);
  // Bytes left over after the pixel rows are accepted.
  return need <= size;
}

}  // namespace

// --- resources -------------------------------------------------------------

std::string MCBitmapResources::KeyOf(const char* name) {
  // Id 12 becomes "#12" while text is its own key, so the text "#12" names the same entry as the
  // id. Null gives the empty key.
  if (!name) return std::string();
  if (IsIntName(name)) return "#" + std::to_string((unsigned)(uintptr_t)name);
  return name;
}

void MCBitmapResources::RegisterMaker(const char* const* names, size_t count, void (*maker)()) {
  if (!maker) return;
  // emplace keeps an earlier maker of the same key, so the first registration counts. Nothing is
  // drawn yet; RunMakerOf does that at the first use of a name.
  for (size_t i = 0; i < count; ++i) Makers().emplace(KeyOf(names[i]), maker);
}

void MCBitmapResources::Register(const char* name, const void* packedDib, size_t size) {
  const std::string key = KeyOf(name);
  // A waiting maker runs before the new bytes go in, otherwise it would run at a later look-up and
  // overwrite them. A maker that calls Register itself has already left the table, so this does
  // not recurse.
  RunMakerOf(key);
  const BYTE* p = static_cast<const BYTE*>(packedDib);
  // The bytes are copied, so the caller's buffer may go away. They are not checked here: Find
  // refuses a malformed block. Bitmaps attached to earlier bytes of this key must be dropped
  // before it is registered again.
  Resources()[key] = std::vector<BYTE>(p, p + size);
}

// Reads the whole file, drops its file header and stores the rest as a packed DIB. Each failure
// returns before the table is touched, so an earlier picture under the name stays.
BOOL MCBitmapResources::RegisterFile(const char* name, const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return FALSE;
  std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < sizeof(BITMAPFILEHEADER) || bytes[0] != 'B' || bytes[1] != 'M') return FALSE;
  BITMAPFILEHEADER fh;
  memcpy(&fh, bytes.data(), sizeof fh);
  std::vector<BYTE> dib(bytes.begin() + sizeof fh, bytes.end());
  // The header is read again below, so the block must have proved long enough first.
  if (!IsWholeDib(dib.data(), dib.size())) return FALSE;
  // Pixels placed elsewhere than right after the colours are moved there.
  BITMAPINFOHEADER h;
  memcpy(&h, dib.data(), sizeof h);
  // Where the pixels must start in the packed form: 40 + 256 * 4 = 1064 for an 8-bit picture with
  // a full table.
  const size_t table = sizeof h + (h.biClrUsed ? h.biClrUsed : (DWORD)MCBitmap::ColorsFor(h.biBitCount)) * 4;
  const size_t data = (size_t)MCBitmap::CalcDataSize(CSize(h.biWidth, h.biHeight), h.biBitCount);
  // bfOffBits counts from the start of the file, including the 14 bytes of the file header. An
  // offset of 1078 gives 1064 and needs no move for the full 8-bit table; an offset smaller than
  // the file header is ignored.
  if (fh.bfOffBits >= sizeof fh && fh.bfOffBits - sizeof fh != table) {
    const size_t from = fh.bfOffBits - sizeof fh;
    if (from + data > dib.size()) return FALSE;
    std::vector<BYTE> packed(dib.begin(), dib.begin() + (long)table);
    packed.insert(packed.end(), dib.begin() + (long)from, dib.begin() + (long)(from + data));
    dib.swap(packed);
  }
  const std::string key = KeyOf(name);
  RunMakerOf(key);
  Resources()[key] = std::move(dib);
  return TRUE;
}

void MCBitmapResources::Unregister(const char* name) {
  const std::string key = KeyOf(name);
  // Run before the erase so that a waiting maker cannot bring the name back later, and so that
  // other pictures of the same maker still get made.
  RunMakerOf(key);
  Resources().erase(key);
}

// Gives the key under which a name is stored just now, loading a file or running a maker on the
// way. A key comes back even when nothing is stored under it, so callers still have to look it up.
std::string MCBitmapResources::FoundKey(const char* name) {
  // The resource module's folder first: "<id>.bmp" or "<name>.bmp" in it.
  const CString folder = MCGetResourceFolder(AfxGetResourceHandle());
  if (!folder.IsEmpty() && name) {
    const std::string file = IsIntName(name) ? std::to_string((unsigned)(uintptr_t)name) : std::string(name);
    // A name with a separator is not joined to the folder and is looked up among the registered
    // pictures only. The id 12 and the text "12" both mean "12.bmp" in the folder.
    if (file.find('/') == std::string::npos && file.find('\\') == std::string::npos && file != ".." && file != ".") {
      // The folder is part of the key, so "ok" of two folders makes two entries. The part before
      // the bar is read again by the finder of dense forms in MCImageMgr::Add.
      const std::string key = folder.str() + "|" + file;
      auto it = Resources().find(key);
      if (it == Resources().end()) {
        const std::string path = PfResolvePath((folder.str() + "/" + file + ".bmp").c_str());
        // A file that loads is read once and served from the table afterwards. A failure is not
        // recorded, so a file that appears later is found by the next look-up.
        if (RegisterFile(key.c_str(), path.c_str())) it = Resources().find(key);
      }
      if (it != Resources().end() && IsWholeDib(it->second.data(), it->second.size())) return key;
    }
  }
  std::string key = KeyOf(name);
  RunMakerOf(key);
  return key;
}

// The bytes stay the table's property and last until the key is replaced or erased. The size is
// written only on success; an absent or malformed picture gives null.
const BYTE* MCBitmapResources::Find(const char* name, size_t* size) {
  auto it = Resources().find(FoundKey(name));
  if (it == Resources().end() || !IsWholeDib(it->second.data(), it->second.size())) return nullptr;
  if (size) *size = it->second.size();
  return it->second.data();
}

// --- MCBitmap --------------------------------------------------------------

MCBitmap::MCBitmap() = default;

MCBitmap::~MCBitmap() { Empty(); }

MCBitmap::MCBitmap(const MCBitmap& other) { CopyFrom(other); }

MCBitmap& MCBitmap::operator=(const MCBitmap& other) {
  // Without this test, assigning a bitmap to itself would empty the source before it is copied.
  if (this != &other) {
    Empty();
    CopyFrom(other);
  }
  return *this;
}

// Makes a deep copy: a bitmap attached to resource bytes gives one with its own block. If the
// block cannot be made, the copy stays empty and gets neither palette nor dense forms.
void MCBitmap::CopyFrom(const MCBitmap& other) {
  m_bAutoDelete = 1;
  if (!other.m_pHeader) return;
  const CSize size = other.GetDimensions();
  if (!Create(size, other.GetColorDepth())) return;
  // Create gives the full table of the depth. A source with 16 colours at 8 bits fills the first
  // 16 slots and the other 240 keep the grey ramp.
  const size_t colors = (size_t)(other.m_nColors < m_nColors ? other.m_nColors : m_nColors);
  memcpy(m_pColors, other.m_pColors, colors * 4);
  m_pHeader->biClrUsed = other.m_pHeader->biClrUsed;
  memcpy(m_pBits, other.GetData(), (size_t)CalcDataSize(size, other.GetColorDepth()));
  if (other.m_pPalette) {
    // The copy's palette is its own, made from the same colours.
    std::vector<PALETTEENTRY> entries;
    other.PaletteEntries(entries);
    // LOGPALETTE already contains one entry, so the block has room for one more than is needed.
    std::vector<BYTE> block(sizeof(LOGPALETTE) + entries.size() * sizeof(PALETTEENTRY));
    LOGPALETTE* lp = reinterpret_cast<LOGPALETTE*>(block.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = (WORD)entries.size();
    memcpy(lp->palPalEntry, entries.data(), entries.size() * sizeof(PALETTEENTRY));
    m_pPalette = new MCPalette;
    m_pPalette->CreatePalette(lp);
  }
  // The finder itself is not copied, so it must run on the source now for the copy to receive its
  // dense forms.
  other.FindDense();
  for (const auto& dense : other.m_dense)
    if (dense.second) SetDense(dense.first / 100.0, new MCBitmap(*dense.second));  // keyed by hundredths
}

// Releases what the bitmap owns and returns it to the empty state, so a second call finds nothing
// to free. Resource bytes are left alone because only m_pOwned is deleted.
void MCBitmap::Empty() {
  m_findDense = nullptr;
  for (auto& dense : m_dense) delete dense.second;
  m_dense.clear();
  // With m_bAutoDelete off the palette is only let go of, and it remains the property of whoever
  // supplied it.
  if (m_bAutoDelete && m_pPalette) delete m_pPalette;
  m_pPalette = nullptr;
  delete[] m_pOwned;
  m_pOwned = nullptr;
  // The section's pixel memory goes with the GDI object, so m_pSectionBits is cleared without
  // being freed.
  if (m_hSection) ::DeleteObject((HGDIOBJ)m_hSection);
  m_hSection = nullptr;
  m_pSectionBits = nullptr;
  m_pHeader = nullptr;
  m_pColors = nullptr;
  m_pBits = nullptr;
  m_nColors = 0;
}

int MCBitmap::ColorsFor(int bits) {
  switch (bits) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    // Zero covers the direct-colour depths and unsupported ones alike, so Create has to name 16,
    // 24 and 32 itself.
    default: return 0;
  }
}

// Rounds the bits of a row up to whole bytes before CalcScanWidth sets the row length: 10 pixels
// at 1 bit give (10 + 7) / 8 = 2 bytes. PixelColor must use the same formula to find its rows.
long MCBitmap::CalcDataSize(CSize size, int bits) { return CalcScanWidth(((long)size.cx * bits + 7) / 8) * size.cy; }

// Takes no ownership. The colour count must be that of the table really in the block, since the
// pixel address is derived from it: 16 colours put the pixels at 40 + 64 = 104.
void MCBitmap::SetPointers(BYTE* block, int colors) {
  m_pHeader = reinterpret_cast<BITMAPINFOHEADER*>(block);
  m_pColors = reinterpret_cast<RGBQUAD*>(block + sizeof(BITMAPINFOHEADER));
  m_nColors = colors;
  m_pBits = block + sizeof(BITMAPINFOHEADER) + (size_t)colors * 4;
}

int MCBitmap::Create() { return Create(CSize(10, 10), 8); }

int MCBitmap::Create(CSize size, int bits) {
  // Emptied before the arguments are checked, so a refused or failed Create leaves an empty bitmap
  // rather than the old picture.
  Empty();
  if (size.cx <= 0 || size.cy <= 0 || size.cx > 32767 || size.cy > 32767) return 0;
  if (ColorsFor(bits) == 0 && bits != 16 && bits != 24 && bits != 32) return 0;
  const int colors = ColorsFor(bits);
  const size_t total = sizeof(BITMAPINFOHEADER) + (size_t)colors * 4 + (size_t)CalcDataSize(size, bits);
  BYTE* block = new (std::nothrow) BYTE[total];
  if (!block) {
    TRACE0("CDIB::Create -- Could not allocate memory\n");
    return 0;
  }
  // Zeroing starts the pixels at index 0 and leaves biClrUsed at 0, which stands for the full
  // table.
  memset(block, 0, total);
  m_pOwned = block;
  SetPointers(block, colors);
  m_pHeader->biSize = sizeof(BITMAPINFOHEADER);
  m_pHeader->biWidth = size.cx;
  m_pHeader->biHeight = size.cy;
  m_pHeader->biPlanes = 1;
  m_pHeader->biBitCount = (WORD)bits;
  m_pHeader->biCompression = BI_RGB;
  for (int i = 0; i < colors; ++i) {
    // The starting table is a grey ramp with a step of 256 / colors: 16 colours run from 0 to 240
    // by 16, and 2 colours are 0 and 128.
    const BYTE v = (BYTE)(i * (256 / colors));
    m_pColors[i] = RGBQUAD{v, v, v, 0};
  }
  return 1;
}

int MCBitmap::Create(const char* resourceName) {
  // The temporary only points into the resource table, so destroying it frees no picture bytes.
  // The copy made from it outlives a later change of the resource.
  MCBitmap resource;
  if (!resource.AttachResource(resourceName, 0)) {
    TRACE0("MCBitmap::Create -- Could not attach resource\n");
    Empty();
    return 0;
  }
  const CSize size = resource.GetDimensions();
  if (!Create(size, resource.GetColorDepth())) {
    TRACE0("MCBitmap::Create -- Could not create DIB\n");
    return 0;
  }
  // A resource stating fewer colours than its depth holds fills the start
  // of the table; the rest keep the ramp.
  const int colors = resource.m_nColors < m_nColors ? resource.m_nColors : m_nColors;
  memcpy(m_pColors, resource.m_pColors, (size_t)colors * 4);
  memcpy(m_pBits, resource.m_pBits, (size_t)CalcDataSize(size, GetColorDepth()));
  return 1;
}

int MCBitmap::AttachResource(const char* resourceName, int makePalette) {
  Empty();
  const BYTE* data = MCBitmapResources::Find(resourceName);
  if (!data) {
    TRACE0("MCBitmap::AttachResource -- Could not find resource\n");
    return 0;
  }
  // The cast serves the shared pointer type only. Code that writes must call MakeOwned first, or
  // the change would reach each bitmap attached to the same resource.
  BYTE* block = const_cast<BYTE*>(data);
  const BITMAPINFOHEADER* h = reinterpret_cast<const BITMAPINFOHEADER*>(block);
  SetPointers(block, h->biClrUsed ? (int)h->biClrUsed : ColorsFor(h->biBitCount));
  // Depths without a colour table get no palette of their own.
  if (makePalette && m_nColors) {
    m_pPalette = new MCPalette(this);
  }
  return 1;
}

// Turns a shared block into an own one before a write. The old and new blocks have the same
// layout, but pointers taken earlier still lead to the shared bytes, so callers fetch GetData
// again afterwards.
BOOL MCBitmap::MakeOwned() {
  if (!m_pHeader) return FALSE;
  if (m_pOwned) return TRUE;
  const size_t total =
      sizeof(BITMAPINFOHEADER) + (size_t)m_nColors * 4 + (size_t)CalcDataSize(GetDimensions(), GetColorDepth());
  BYTE* block = new (std::nothrow) BYTE[total];
  if (!block) return FALSE;
  memcpy(block, m_pHeader, total);
  m_pOwned = block;
  SetPointers(block, m_nColors);
  return TRUE;
}

CSize MCBitmap::GetDimensions() const {
  if (!m_pHeader) return CSize(0, 0);
  return CSize(m_pHeader->biWidth, m_pHeader->biHeight);
}

HBITMAP MCBitmap::CreateSection(CDC* dc) {
  // The section is made once and kept. It has its own copy of the colours and pixels, so changes
  // to the block's colour table must come before this call.
  if (m_hSection) return m_hSection;
  if (!dc || !m_pHeader) return nullptr;
  void* bits = nullptr;
  m_hSection =
      ::CreateDIBSection(dc->m_hDC, reinterpret_cast<BITMAPINFO*>(m_pHeader), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!m_hSection || !bits) {
    m_hSection = nullptr;
    return nullptr;
  }
  ::GdiFlush();
  m_pSectionBits = static_cast<BYTE*>(bits);
  memcpy(m_pSectionBits, m_pBits, (size_t)CalcDataSize(GetDimensions(), GetColorDepth()));
  return m_hSection;
}

CBitmap* MCBitmap::GetSectionBitmap(CDC* dc) {
  // The handle still belongs to this bitmap and is deleted by Empty, so the returned object must
  // not be used after that.
  HBITMAP h = CreateSection(dc);
  return h ? CBitmap::FromHandle(h) : nullptr;
}

// The own palette goes before the shared one. Both may be missing, and callers handle null.
MCPalette* MCBitmap::GetPalette() const { return m_pPalette ? m_pPalette : MCPalette::s_pSharedPalette; }

namespace {

// Pixels a unit of the surface a DC draws on.
qreal RatioOf(CDC* dc) {
  const QImage* image = dc ? PfDCImage(dc->m_hDC) : nullptr;
  // A DC without an image behind it counts as one pixel a unit, which makes Draw use the 1x
  // picture.
  return image ? image->devicePixelRatio() : 1.0;
}

// Whole hundredths make a dependable map key. 1.15 * 100 comes out slightly below 115 in floating
// point, and rounding still gives 115 where truncation would give 114.
long RatioKey(double ratio) { return std::lround(ratio * 100); }

}  // namespace

// Takes over the picture and deletes the one it replaces; null just removes the form. A key of 100
// or less is not stored, and that picture remains the caller's.
void MCBitmap::SetDense(double ratio, MCBitmap* picture) {
  const long key = RatioKey(ratio);
  auto it = m_dense.find(key);
  if (it != m_dense.end()) {
    if (it->second == picture) return;
    delete it->second;
    m_dense.erase(it);
  }
  if (picture && key > 100) m_dense[key] = picture;
}

void MCBitmap::FindDense() const {
  if (!m_findDense) return;
  // Taken out first: the finder's SetDense calls must not find it again.
  const std::function<void(MCBitmap&)> finder = std::move(m_findDense);
  // A moved-from std::function is not guaranteed to be empty, so it is cleared explicitly.
  m_findDense = nullptr;
  finder(const_cast<MCBitmap&>(*this));
}

MCBitmap* MCBitmap::GetDense(double ratio) const {
  FindDense();
  // The match is to the hundredth, without a nearest choice: a form stored at 1.5 is not returned
  // for 1.49.
  auto it = m_dense.find(RatioKey(ratio));
  return it == m_dense.end() ? nullptr : it->second;
}

// Draws from the block while there is no section, stretching source to destination. With a section
// the 1x picture is copied unscaled. The source rectangle is in 1x units, even when a dense form
// is drawn.
int MCBitmap::Draw(CDC* dc, CRect& dest, CRect& src) {
  if (!m_pHeader || !dc) return 0;
  // Dense forms are considered only when the caller asks for no scaling of its own.
  const qreal k = dest.Size() == src.Size() ? RatioOf(dc) : 1.0;
  MCBitmap* dense = k != 1.0 ? GetDense(k) : nullptr;
  // A form made for a ratio close to the screen's but not the same would be
  // stretched; the 1x picture is drawn then.
  if (dense && !(dense->m_pHeader && dense->m_hSection && std::fabs(k * 100 - RatioKey(k)) < 1e-6)) dense = nullptr;
  // At a ratio of 1.333 the key is 133 but the exact value is 133.3, so the 1x picture is chosen.
  // A dense form without a section is passed over too.
  MCBitmap* picture = dense ? dense : this;
  CPalette* old = nullptr;
  if (MCPalette* palette = picture->GetPalette()) old = dc->SelectPalette(palette, TRUE);
  if (!picture->m_hSection) {
    // For a picture 20 high, the top-down source rows 0 to 5 start at 20 - 5 = 15 in the bottom-up
    // block.
    const int height = m_pHeader->biHeight;
    // Source rectangles are top-down; the pixel rows are bottom-up.
    ::StretchDIBits(dc->m_hDC, dest.left, dest.top, dest.Width(), dest.Height(), src.left, height - src.bottom,
                    src.Width(), src.Height(), m_pBits, reinterpret_cast<BITMAPINFO*>(m_pHeader), DIB_RGB_COLORS,
                    SRCCOPY);
  } else {
    CDC mem;
    mem.CreateCompatibleDC(dc);
    CBitmap* prev = mem.SelectObject(CBitmap::FromHandle(picture->m_hSection));
    if (dense) {
      // The dense pixels under the source's units, stretched over the
      // destination's units, land on the screen's pixels one to one.
      const int l = (int)std::floor(src.left * k), t = (int)std::floor(src.top * k);
      const int r = (int)std::ceil(src.right * k), b = (int)std::ceil(src.bottom * k);
      dc->StretchBlt(dest.left, dest.top, dest.Width(), dest.Height(), &mem, l, t, r - l, b - t, SRCCOPY);
    } else
      dc->BitBlt(dest.left, dest.top, dest.Width(), dest.Height(), &mem, src.left, src.top, SRCCOPY);
    // Deselected before the memory DC goes, since a bitmap still selected in a DC cannot be
    // deleted.
    mem.SelectObject(prev);
  }
  if (old) dc->SelectPalette(old, TRUE);
  return 1;
}

// Coordinates are top-down. Null means another depth than 8 bits, a point outside the picture, or
// no memory for an own copy, so callers test the result where these can occur.
BYTE* MCBitmap::GetPixelAddress(int x, int y) {
  if (!m_pHeader || m_pHeader->biBitCount != 8) return nullptr;
  if (x < 0 || y < 0 || x >= m_pHeader->biWidth || y >= m_pHeader->biHeight) return nullptr;
  // The section's pixels are the bitmap's own.
  if (!m_pSectionBits && !MakeOwned()) return nullptr;
  BYTE* data = GetData();
  const long row = CalcScanWidth(m_pHeader->biWidth);
  // The last stored row is the top one: with a height of 10, y = 0 is row 9.
  return data + (long)(m_pHeader->biHeight - 1 - y) * row + x;
}

int MCBitmap::UsePalette(CDC* dc, int background) {
  // Only the own palette is used, not the shared one. The palette selected before is not restored
  // here.
  if (!m_pPalette || !dc) return 0;
  dc->SelectPalette(m_pPalette, background);
  return (int)dc->RealizePalette();
}

void MCBitmap::PaletteEntries(std::vector<PALETTEENTRY>& out) const {
  out.clear();
  // A palette takes precedence over the bitmap's own table, so the indexes that IndexOf finds from
  // this list refer to the palette when there is one.
  if (MCPalette* palette = GetPalette()) {
    const int n = palette->GetNumColors();
    out.resize((size_t)n);
    if (n) palette->GetPaletteEntries(0, (UINT)n, out.data());
    return;
  }
  for (int i = 0; i < m_nColors; ++i)
    out.push_back(PALETTEENTRY{m_pColors[i].rgbRed, m_pColors[i].rgbGreen, m_pColors[i].rgbBlue, 0});
}

namespace {

// Compares squared distances over the three channels. The strict comparison gives a tie to the
// lower index, and an empty list gives 0. Against greys 0 and 128, a grey of 100 has distances
// 30000 and 2352 and takes the second.
int Nearest(const std::vector<PALETTEENTRY>& entries, BYTE r, BYTE g, BYTE b) {
  int best = 0;
  long bestDistance = -1;
  for (size_t i = 0; i < entries.size(); ++i) {
    const long dr = (long)entries[i].peRed - r, dg = (long)entries[i].peGreen - g, db = (long)entries[i].peBlue - b;
    const long d = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = (int)i;
    }
  }
  return best;
}

}  // namespace

int MCBitmap::IndexOf(COLORREF color) const {
  // The high byte of a COLORREF tells its kind: 1 is a palette index, 0 and 2 are colours to be
  // matched. 0x01000007 therefore gives 7 without a search, and the caller must check it against
  // the table.
  const BYTE kind = (BYTE)(color >> 24);
  if (kind == 1) return (int)(color & 0xFF);
  if (kind != 0 && kind != 2) return 0;
  std::vector<PALETTEENTRY> entries;
  PaletteEntries(entries);
  return Nearest(entries, GetRValue(color), GetGValue(color), GetBValue(color));
}

// Needs a header and a point inside the picture; neither is checked here.
COLORREF MCBitmap::PixelColor(int x, int y) const {
  const int bits = m_pHeader->biBitCount;
  const BYTE* row =
      m_pBits + (long)(m_pHeader->biHeight - 1 - y) * CalcScanWidth(((long)m_pHeader->biWidth * bits + 7) / 8);
  int index = -1;
  switch (bits) {
    // The leftmost pixel is the highest bit, so x = 3 reads bit 4 of the first byte. At 4 bits the
    // even pixel is the high half of the byte.
    case 1: index = (row[x / 8] >> (7 - x % 8)) & 1; break;
    case 4: index = (row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF; break;
    case 8: index = row[x]; break;
    case 16: {
      // Five bits a channel, low byte first. Scaling by 255 / 31 maps 31 to 255 and 16 to 131.
      const WORD w = (WORD)(row[2 * x] | (row[2 * x + 1] << 8));
      return RGB(((w >> 10) & 31) * 255 / 31, ((w >> 5) & 31) * 255 / 31, (w & 31) * 255 / 31);
    }
    case 24: return RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    default: return RGB(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
  }
  // A table may be shorter than the depth allows; an index past its end reads as black.
  if (index >= m_nColors) return 0;
  return RGB(m_pColors[index].rgbRed, m_pColors[index].rgbGreen, m_pColors[index].rgbBlue);
}

int MCBitmap::ConvertTo8Bits() {
  if (!m_pHeader) return 0;
  if (m_pHeader->biBitCount == 8) return 1;
  std::vector<PALETTEENTRY> entries;
  if (MCPalette* palette = GetPalette()) {
    entries.resize((size_t)palette->GetNumColors());
    if (!entries.empty()) palette->GetPaletteEntries(0, (UINT)entries.size(), entries.data());
  }
  // The bitmap's own table is not considered here: without a usable palette of at most 256 entries
  // the colours come from the cube.
  if (entries.empty() || entries.size() > 256) {
    // Without a palette: a 6x7x6 colour cube.
    entries.clear();
    // 6 * 7 * 6 = 252 entries fit into the 256 slots, and the four left over become black. Green
    // has the extra step, so its levels are about 42 apart instead of 51.
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 7; ++g)
        for (int b = 0; b < 6; ++b)
          entries.push_back(PALETTEENTRY{(BYTE)(r * 51), (BYTE)(g * 255 / 6), (BYTE)(b * 51), 0});
  }
  const CSize size = GetDimensions();
  // The result is built beside the old picture because PixelColor still reads the old rows. If it
  // cannot be made, this bitmap stays as it was.
  MCBitmap converted;
  if (!converted.Create(size, 8)) return 0;
  for (size_t i = 0; i < 256; ++i) {
    const PALETTEENTRY e = i < entries.size() ? entries[i] : PALETTEENTRY{0, 0, 0, 0};
    converted.m_pColors[i] = RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0};
  }
  converted.m_pHeader->biClrUsed = 256;
  for (int y = 0; y < size.cy; ++y)
    for (int x = 0; x < size.cx; ++x) {
      const COLORREF c = PixelColor(x, y);
      *converted.GetPixelAddress(x, y) = (BYTE)Nearest(entries, GetRValue(c), GetGValue(c), GetBValue(c));
    }
  // Keep the own palette across the swap of data.
  MCPalette* palette = m_pPalette;
  const int autoDelete = m_bAutoDelete;
  m_pPalette = nullptr;
  // This also drops the section and the dense forms, so both have to be made after a conversion.
  Empty();
  m_pOwned = converted.m_pOwned;
  SetPointers(converted.m_pOwned, 256);
  // The block has changed hands; without this the temporary's destructor would free it.
  converted.m_pOwned = nullptr;
  converted.m_pHeader = nullptr;
  m_pPalette = palette;
  m_bAutoDelete = autoDelete;
  return 1;
}

// Moves an 8-bit picture onto the current palette by rewriting its pixel indexes and its table
// together. It returns 1 on every path, so the result does not tell whether anything was mapped.
int MCBitmap::MapColorsToPalette() {
  if (!m_pHeader) return 1;
  MCPalette* palette = GetPalette();
  if (!palette) return 1;
  if (m_pHeader->biBitCount != 8 || m_nColors != 256) {
    ConvertTo8Bits();  // the colours come from the palette already
    return 1;
  }
  std::vector<PALETTEENTRY> entries((size_t)palette->GetNumColors());
  if (entries.empty()) return 1;
  palette->GetPaletteEntries(0, (UINT)entries.size(), entries.data());
  // One search for each table slot replaces one for each pixel. The map must be finished before
  // the table is overwritten below.
  BYTE map[256];
  for (int i = 0; i < 256; ++i)
    map[i] = (BYTE)Nearest(entries, m_pColors[i].rgbRed, m_pColors[i].rgbGreen, m_pColors[i].rgbBlue);
  if (!MakeOwned()) return 1;
  BYTE* data = GetData();
  const long n = CalcDataSize(GetDimensions(), 8);
  // The padding at the row ends is mapped too, which changes nothing visible.
  for (long i = 0; i < n; ++i) data[i] = map[data[i]];
  // Table slot i now holds the colour of palette entry i, and slots beyond the palette become
  // black.
  for (int i = 0; i < 256; ++i) {
    const PALETTEENTRY e = i < (int)entries.size() ? entries[(size_t)i] : PALETTEENTRY{0, 0, 0, 0};
    m_pColors[i] = RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0};
  }
  m_pHeader->biClrUsed = 256;
  return 1;
}

// Changes one table slot, so each pixel with that index changes colour without being touched. The
// slot is the nearest match, so a colour absent from the picture changes its closest neighbour.
int MCBitmap::ReplaceColorIndex(COLORREF from, COLORREF to) {
  if (from == to) return 1;
  if (!m_pColors || !m_nColors) return 1;
  const int f = IndexOf(from);
  if (f >= m_nColors) return 1;
  if (!MakeOwned()) return 1;
  if (!GetPalette() && (to >> 24) == 0) {
    // Without a palette the colour is taken as it is.
    m_pColors[f] = RGBQUAD{GetBValue(to), GetGValue(to), GetRValue(to), 0};
    return 1;
  }
  // With a palette, the new colour is the palette entry nearest to the wanted one, not the exact
  // value.
  const int t = IndexOf(to);
  std::vector<PALETTEENTRY> entries;
  PaletteEntries(entries);
  if (t >= (int)entries.size()) return 1;
  m_pColors[f] = RGBQUAD{entries[(size_t)t].peBlue, entries[(size_t)t].peGreen, entries[(size_t)t].peRed, 0};
  return 1;
}

void MCBitmap::ReplacePixels(COLORREF from, COLORREF to, CRect& rect) {
  if (rect.IsRectEmpty() || !m_pHeader || m_pHeader->biBitCount != 8) return;
  // Both colours become indexes first, and pixels are then compared by index. Another slot with
  // the same colour as the first is left unchanged.
  const BYTE f = (BYTE)IndexOf(from), t = (BYTE)IndexOf(to);
  if (!m_pSectionBits && !MakeOwned()) return;
  // Right and bottom are exclusive, and points outside the picture are skipped because
  // GetPixelAddress gives null for them.
  for (int y = rect.top; y < rect.bottom; ++y)
    for (int x = rect.left; x < rect.right; ++x)
      if (BYTE* p = GetPixelAddress(x, y))
        if (*p == f) *p = t;
}

// --- MCPalette -------------------------------------------------------------

MCPalette* MCPalette::s_pSharedPalette = nullptr;

int MCPalette::Create(MCBitmap* bitmap) {
  if (!bitmap || !bitmap->GetColorsUsed() || !bitmap->GetColorTable()) return 0;
  const int n = bitmap->GetColorsUsed();
  std::vector<BYTE> block(sizeof(LOGPALETTE) + (size_t)n * sizeof(PALETTEENTRY));
  LOGPALETTE* lp = reinterpret_cast<LOGPALETTE*>(block.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = (WORD)n;
  const RGBQUAD* c = bitmap->GetColorTable();
  for (int i = 0; i < n; ++i) lp->palPalEntry[i] = PALETTEENTRY{c[i].rgbRed, c[i].rgbGreen, c[i].rgbBlue, 0};
  // The old palette goes only after the new entries are gathered; a bitmap without colours returns
  // earlier and leaves it in place.
  DeleteObject();
  return CreatePalette(lp) ? 1 : 0;
}

int MCPalette::GetNumColors() { return m_hObject ? GetEntryCount() : 0; }

int MCPalette::Normalize(CDC* dc) {
  if (!dc || !(dc->GetDeviceCaps(RASTERCAPS) & RC_PALETTE) || dc->GetDeviceCaps(NUMCOLORS) > 256) return 0;
  ::SetSystemPaletteUse(dc->m_hDC, SYSPAL_NOSTATIC);
  ::SetSystemPaletteUse(dc->m_hDC, SYSPAL_STATIC);
  CPalette* old = dc->SelectPalette(this, FALSE);
  dc->RealizePalette();
  dc->SelectPalette(old, FALSE);
  const int size = dc->GetDeviceCaps(SIZEPALETTE);
  if (size <= 0 || size > 256) return 0;
  // Read after the palette has been realised, so the entries show what the device really holds.
  std::vector<PALETTEENTRY> entries((size_t)size);
  ::GetSystemPaletteEntries(dc->m_hDC, 0, (UINT)size, entries.data());
  // The static colours lie half at each end. With 20 of them in 256 slots, 0 to 9 and 246 to 255
  // keep plain flags, and the others are marked so that they are not merged with equal colours.
  const int statics = dc->GetDeviceCaps(NUMCOLORS) / 2;
  for (int i = 0; i < size; ++i) entries[(size_t)i].peFlags = (i < statics || i >= size - statics) ? 0 : PC_NOCOLLAPSE;
  ResizePalette((UINT)size);
  SetPaletteEntries(0, (UINT)size, entries.data());
  return 1;
}

// --- MCImageMgr ------------------------------------------------------------

MCImageMgr& MCImageMgr::GetImageMgr() {
  static MCImageMgr s_imageMgr;
  return s_imageMgr;
}

MCImageMgr::~MCImageMgr() {
  RemoveImages();
  delete m_pBuffer;
}

MCBitmap* MCImageMgr::GetImage(UINT key) { return GetImage(MAKEINTRESOURCE(key)); }

MCBitmap* MCImageMgr::GetImage(const char* name) {
  // Only the cache is asked, so a picture not yet added gives null. The key depends on the current
  // resource module, and the same name can lead to another picture after a module change.
  auto it = m_images.find(MCBitmapResources::FoundKey(name));
  return it == m_images.end() ? nullptr : it->second;
}

MCBitmap* MCImageMgr::AddImage(UINT id, COLORREF face, COLORREF highlight, COLORREF shadow) {
  return Add(MAKEINTRESOURCE(id), face, highlight, shadow);
}

MCBitmap* MCImageMgr::AddImage(const char* name, COLORREF face, COLORREF highlight, COLORREF shadow) {
  return Add(name, face, highlight, shadow);
}

MCBitmap* MCImageMgr::Add(const char* name, COLORREF face, COLORREF highlight, COLORREF shadow) {
  if (!name) return nullptr;
  // A picture of a resource module's folder is kept apart from a same-named
  // one of another folder or of the libraries.
  const std::string key = MCBitmapResources::FoundKey(name);
  auto it = m_images.find(key);
  // A cached picture is returned as first prepared; the colours passed now have no effect on it.
  // The manager keeps ownership, so callers must not delete what they get.
  if (it != m_images.end()) return it->second;
  MCBitmap* image = new (std::nothrow) MCBitmap;
  if (!image) return nullptr;
  if (!image->Create(name)) {
    // A missing resource gives the one empty image, which draws nothing; it
    // is not kept under the name, so the resource is found once it exists.
    delete image;
    return &m_missing;
  }
  // The colours are captured by value because the dense finder keeps this function after Add has
  // returned. The section comes last, since it copies the pixels and colours as they are at that
  // moment.
  auto prepare = [face, highlight, shadow](MCBitmap* picture) {
    CDC screen;
    screen.CreateCompatibleDC(nullptr);
    picture->MapColorsToPalette();
    if (picture->GetColorDepth() != 8) picture->ConvertTo8Bits();
    // 0xFFFFFFFF means that this colour is not replaced. Without a palette, each search sees the
    // table as the replacement before it left it.
    if (face != 0xFFFFFFFF) picture->ReplaceColorIndex(face, ::GetSysColor(COLOR_BTNFACE));
    if (highlight != 0xFFFFFFFF) picture->ReplaceColorIndex(highlight, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    if (shadow != 0xFFFFFFFF) picture->ReplaceColorIndex(shadow, ::GetSysColor(COLOR_BTNSHADOW));
    picture->CreateSection(&screen);
  };
  prepare(image);
  // Its dense forms "<name>@<n>x", from the same place as the picture (a
  // resource module's folder or the libraries) and n times its size, are
  // looked for when first needed, with the resource module of now.
  if (!IsIntName(name)) {
    image->SetDenseFinder([name = std::string(name), key, prepare, module = AfxGetResourceHandle()](MCBitmap& found) {
      // The place is the part of a key before the bar: "skin|ok" gives "skin", and a plain "ok"
      // gives the empty place of the libraries.
      auto placeOf = [](const std::string& where) {
        const size_t bar = where.find('|');
        return bar == std::string::npos ? std::string() : where.substr(0, bar);
      };
      const HINSTANCE current = AfxGetResourceHandle();
      // The finder may run long after Add, under another module. The loop below skips with
      // continue and does not return, so the current handle is put back after it.
      AfxSetResourceHandle(module);
      const CSize size = found.GetDimensions();
      // Ratios go in quarters from 5 / 4 = 1.25 up to kMaxDensity.
      for (int quarters = 5; quarters <= 4 * kMaxDensity; ++quarters) {
        const double ratio = quarters / 4.0;
        const std::string denseName = DenseName(name, ratio);
        // If the folder lacks the dense file, FoundKey falls back to the libraries and the places
        // differ. A folder's picture is thus not paired with a library's dense form.
        if (placeOf(MCBitmapResources::FoundKey(denseName.c_str())) != placeOf(key)) continue;
        MCBitmap* dense = new (std::nothrow) MCBitmap;
        if (!dense || !dense->Create(denseName.c_str()) ||
            dense->GetDimensions() != CSize((LONG)std::ceil(size.cx * ratio), (LONG)std::ceil(size.cy * ratio))) {
          // Reached as well when the size is wrong: a picture 15 wide needs ceil(18.75) = 19 at
          // 1.25.
          delete dense;
          continue;
        }
        prepare(dense);
        found.SetDense(ratio, dense);
      }
      AfxSetResourceHandle(current);
    });
  }
  m_images[key] = image;
  return image;
}

std::string MCImageMgr::DenseName(const std::string& name, double ratio) {
  char text[32];
  // Two decimals, then trailing zeros and a bare point are cut: 1.50 gives "@1.5x" and 2.00 gives
  // "@2x". The point stops the zero cutting, so 10.00 keeps its "10".
  snprintf(text, sizeof text, "%.2f", ratio);
  std::string number = text;
  while (number.back() == '0') number.pop_back();
  if (number.back() == '.') number.pop_back();
  return name + "@" + number + "x";
}

void MCImageMgr::RemoveImages() {
  // Pointers handed out by Add and GetImage end here, so buttons holding them must load their
  // pictures again before they draw.
  for (auto& entry : m_images) delete entry.second;
  m_images.clear();
}

CBitmap* MCImageMgr::GetImageBuffer(CSize size, CDC* dc) {
  // The shared buffer only grows: 100x20 followed by 50x40 gives 100x40. Growing deletes the old
  // bitmap with its contents, so no one may keep the pointer across calls.
  if (!m_pBuffer || size.cx > m_nBufferWidth || size.cy > m_nBufferHeight) {
    delete m_pBuffer;
    m_pBuffer = nullptr;
    m_nBufferWidth = size.cx > m_nBufferWidth ? size.cx : m_nBufferWidth;
    m_nBufferHeight = size.cy > m_nBufferHeight ? size.cy : m_nBufferHeight;
    m_pBuffer = new CBitmap;
    m_pBuffer->CreateCompatibleBitmap(dc, m_nBufferWidth, m_nBufferHeight);
  }
  return m_pBuffer;
}
