// Packed device-independent bitmaps for button faces and pictures, the
// palette they are mapped onto, and the process-wide cache of images.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/cdc.h"
#include "platform/geometry.h"

class MCPalette;

// Bitmap resources of the libraries: packed DIBs (header, colours, pixels)
// registered by id or by name, or read from a .bmp file.
class MCBitmapResources {
 public:
  static void Register(const char* name, const void* packedDib, size_t size);
  // A .bmp file; FALSE when it cannot be read or is not a bitmap file.
  static BOOL RegisterFile(const char* name, const char* path);
  static void Unregister(const char* name);
  // A maker of pictures drawn when first wanted: it runs (once) when one of
  // its names is first looked up, registered or unregistered, and registers
  // them as it would have at once, keeping what is registered before it.
  static void RegisterMaker(const char* const* names, size_t count, void (*maker)());
  // The packed DIB of a resource, or null. An id is passed in the integer
  // form of a name (MAKEINTRESOURCE). While a resource module is the
  // resource handle, its folder's "<id>.bmp" or "<name>.bmp" comes first.
  static const BYTE* Find(const char* name, size_t* size = nullptr);
  static std::string KeyOf(const char* name);
  // The key of the resource Find gives: "<folder>|<file>" for a picture of
  // the resource module's folder, else KeyOf(name).
  static std::string FoundKey(const char* name);
};

class MCBitmap {
 public:
  MCBitmap();
  virtual ~MCBitmap();
  // A copy owns its own data and palette.
  MCBitmap(const MCBitmap& other);
  MCBitmap& operator=(const MCBitmap& other);

  int Create();
  int Create(CSize size, int bits);
  int Create(const char* resourceName);
  int AttachResource(const char* resourceName, int makePalette);
  HBITMAP CreateSection(CDC* dc);
  CBitmap* GetSectionBitmap(CDC* dc);
  // Draws src of the picture into dest. A DC of k pixels a unit (a dense
  // screen's window, k whole or not) is given the picture's dense form for
  // k, when it has one and the picture is drawn at its size, pixel for pixel.
  int Draw(CDC* dc, CRect& dest, CRect& src);
  // The same picture at ratio pixels a unit (more than 1, its size rounded up
  // to whole pixels), which the bitmap then owns; null takes it away.
  void SetDense(double ratio, MCBitmap* picture);
  MCBitmap* GetDense(double ratio) const;
  // Called once, on the first need of a dense form (GetDense, a dense
  // screen's Draw, a copy), to find and SetDense them: a start that draws
  // nothing on a dense screen never looks for them.
  void SetDenseFinder(std::function<void(MCBitmap&)> finder) { m_findDense = std::move(finder); }

  CSize GetDimensions() const;
  int GetColorDepth() const { return m_pHeader ? m_pHeader->biBitCount : 0; }
  int GetColorsUsed() const { return m_nColors; }
  RGBQUAD* GetColorTable() const { return m_pColors; }
  BYTE* GetData() const { return m_pSectionBits ? m_pSectionBits : m_pBits; }
  BITMAPINFOHEADER* GetHeader() const { return m_pHeader; }
  BOOL IsEmpty() const { return m_pHeader == nullptr; }
  static long CalcScanWidth(long bytes) { return (bytes + 3) / 4 * 4; }
  static long CalcDataSize(CSize size, int bits);
  static int ColorsFor(int bits);
  // The pixel's byte, to read or write: a bitmap on resource memory takes a
  // private copy first.
  BYTE* GetPixelAddress(int x, int y);
  BYTE* GetPixelAddress(CPoint& p) { return GetPixelAddress(p.x, p.y); }

  MCPalette* GetPalette() const;
  void SetPalette(MCPalette* palette) { m_pPalette = palette; }
  int GetAutoDelete() const { return m_bAutoDelete; }
  void SetAutoDelete(int on) { m_bAutoDelete = on; }
  int UsePalette(CDC* dc, int background);
  int MapColorsToPalette();
  // Turns a bitmap of another depth into an 8-bit one with the colours of
  // the palette (or a 256-entry ramp without one). 1 when it is 8-bit after.
  int ConvertTo8Bits();
  int ReplaceColorIndex(COLORREF from, COLORREF to);
  void ReplacePixels(COLORREF from, COLORREF to, CRect& rect);

 protected:
  virtual void Empty();

 private:
  void CopyFrom(const MCBitmap& other);
  void SetPointers(BYTE* block, int colors);
  // Resource memory is shared by every bitmap made from the resource: one
  // attached to it copies it before it changes anything. FALSE without data
  // or memory.
  BOOL MakeOwned();
  int IndexOf(COLORREF color) const;
  void PaletteEntries(std::vector<PALETTEENTRY>& out) const;
  COLORREF PixelColor(int x, int y) const;
  void FindDense() const;

  int m_bAutoDelete = 1;
  int m_nColors = 0;
  MCPalette* m_pPalette = nullptr;
  BYTE* m_pOwned = nullptr;
  BITMAPINFOHEADER* m_pHeader = nullptr;
  RGBQUAD* m_pColors = nullptr;
  BYTE* m_pBits = nullptr;
  HBITMAP m_hSection = nullptr;
  BYTE* m_pSectionBits = nullptr;
  std::map<long, MCBitmap*> m_dense;  // by hundredths of the ratio
  mutable std::function<void(MCBitmap&)> m_findDense;
};

class MCPalette : public CPalette {
 public:
  MCPalette() = default;
  explicit MCPalette(MCBitmap* bitmap) {
    if (bitmap) Create(bitmap);
  }
  virtual int Create(MCBitmap* bitmap);
  virtual int GetNumColors();
  virtual int Normalize(CDC* dc);
  static MCPalette* GetSharedPalette() { return s_pSharedPalette; }
  static void SetSharedPalette(MCPalette* palette) { s_pSharedPalette = palette; }
  static MCPalette* s_pSharedPalette;
};

class MCImageMgr {
 public:
  // Dense forms of a picture are looked for in steps of a quarter pixel a
  // unit, up to this many pixels a unit.
  enum { kMaxDensity = 3 };
  // The name of a picture's dense form at ratio pixels a unit:
  // "<name>@2x", "<name>@1.5x", "<name>@1.25x".
  static std::string DenseName(const std::string& name, double ratio);
  static MCImageMgr& GetImageMgr();
  MCBitmap* GetImage(UINT key);
  MCBitmap* GetImage(const char* name);
  // The cached image of a resource (a picture of the resource module's folder
  // apart from a same-named one elsewhere), made and recoloured on first
  // request, with the dense forms (DenseName) found beside it. A missing
  // resource gives an empty image that draws nothing and is not cached.
  MCBitmap* AddImage(UINT id, COLORREF face, COLORREF highlight, COLORREF shadow);
  MCBitmap* AddImage(const char* name, COLORREF face, COLORREF highlight, COLORREF shadow);
  void RemoveImages();
  CBitmap* GetImageBuffer(CSize size, CDC* dc);
  CSize GetImageBufferSize() const { return CSize(m_nBufferWidth, m_nBufferHeight); }
  void SetPalette(MCPalette* palette) { m_pPalette = palette; }
  MCPalette* GetPalette() const { return m_pPalette; }
  int GetImageCount() const { return (int)m_images.size(); }

  MCImageMgr(const MCImageMgr&) = delete;
  MCImageMgr& operator=(const MCImageMgr&) = delete;

 private:
  MCImageMgr() = default;
  ~MCImageMgr();
  MCBitmap* Add(const char* name, COLORREF face, COLORREF highlight, COLORREF shadow);

  std::map<std::string, MCBitmap*> m_images;  // by MCBitmapResources::FoundKey
  MCBitmap m_missing;                         // stays empty
  MCPalette* m_pPalette = nullptr;
  CBitmap* m_pBuffer = nullptr;
  int m_nBufferWidth = 0;
  int m_nBufferHeight = 0;
};
