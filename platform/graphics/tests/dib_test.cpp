// Device-independent bitmaps: every depth through SetDIBits and GetDIBits,
// drawing from DIBs, DIB sections.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "canvas.h"

namespace dib_test {

namespace {

const COLORREF kWhite = RGB(255, 255, 255);

// A packed DIB: header, colour table (or bit masks) and pixels.
struct Dib {
  std::vector<uint8_t> bytes;
  DWORD headerSize = 0;
  BITMAPINFO* info() { return reinterpret_cast<BITMAPINFO*>(bytes.data()); }
  uint8_t* bits() { return bytes.data() + headerSize; }
  RGBQUAD* colors() { return reinterpret_cast<RGBQUAD*>(bytes.data() + sizeof(BITMAPINFOHEADER)); }
  DWORD stride() const {
    return PfDibStride(reinterpret_cast<const BITMAPINFOHEADER*>(bytes.data())->biWidth,
                       reinterpret_cast<const BITMAPINFOHEADER*>(bytes.data())->biBitCount);
  }
};

Dib MakeDib(int w, int h, WORD bits, DWORD compression = BI_RGB, const DWORD* masks = nullptr) {
  BITMAPINFOHEADER hdr{};
  hdr.biSize = sizeof hdr;
  hdr.biWidth = w;
  hdr.biHeight = h;
  hdr.biPlanes = 1;
  hdr.biBitCount = bits;
  hdr.biCompression = compression;
  hdr.biSizeImage = PfDibStride(w, bits) * std::abs(h);
  Dib d;
  d.headerSize = PfDibHeaderSize(&hdr);
  d.bytes.resize(d.headerSize + PfDibStride(w, bits) * std::abs(h));
  std::memcpy(d.bytes.data(), &hdr, sizeof hdr);
  if (masks) std::memcpy(d.bytes.data() + sizeof hdr, masks, 12);
  return d;
}

// The colour table GetDIBits writes for a depth, read back from the layer.
std::vector<RGBQUAD> StandardColors(WORD bits) {
  Canvas cv(1, 1);
  Dib d = MakeDib(1, 1, bits);
  GetDIBits(cv.dc, cv.bitmap, 0, 1, nullptr, d.info(), DIB_RGB_COLORS);
  return std::vector<RGBQUAD>(d.colors(), d.colors() + (1 << bits));
}

TEST(Dibs, EveryDepthRoundTripsThroughABitmap) {
  const DWORD masks565[3] = {0xF800, 0x07E0, 0x001F};
  const DWORD masks32[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
  struct Case {
    WORD bits;
    DWORD compression;
    const DWORD* masks;
    int height;  // negative: top-down
  } cases[] = {
      {1, BI_RGB, nullptr, 7},   {4, BI_RGB, nullptr, 7},         {8, BI_RGB, nullptr, 7},
      {16, BI_RGB, nullptr, 7},  {16, BI_BITFIELDS, masks565, 7}, {24, BI_RGB, nullptr, 7},
      {24, BI_RGB, nullptr, -7}, {32, BI_RGB, nullptr, 7},        {32, BI_BITFIELDS, masks32, -7},
  };
  std::mt19937 rng(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, compression " << c.compression << ", height " << c.height);
    const int w = 13;  // odd, so rows need padding at every depth
    Dib in = MakeDib(w, c.height, c.bits, c.compression, c.masks);
    if (c.bits <= 8) {
      std::vector<RGBQUAD> table = StandardColors(c.bits);
      std::memcpy(in.colors(), table.data(), table.size() * sizeof(RGBQUAD));
    }
    // Pixel values that survive the trip: any index, 5 bits per channel at 16 bits.
    DWORD stride = in.stride();
    for (int y = 0; y < std::abs(c.height); ++y) {
      uint8_t* row = in.bits() + y * stride;
      for (int i = 0; i < (w * c.bits + 7) / 8; ++i) row[i] = (uint8_t)rng();
      if (c.bits == 16 && c.compression == BI_RGB)
        for (int x = 0; x < w; ++x) row[2 * x + 1] &= 0x7F;
      if (c.bits == 32)
        for (int x = 0; x < w; ++x) row[4 * x + 3] = 0;
      int usedBits = w * c.bits;
      if (usedBits % 8) row[usedBits / 8] &= (uint8_t)(0xFF << (8 - usedBits % 8));
    }
    Canvas cv(w, std::abs(c.height));
    ASSERT_EQ(SetDIBits(cv.dc, cv.bitmap, 0, std::abs(c.height), in.bits(), in.info(), DIB_RGB_COLORS),
              std::abs(c.height));
    Dib out = MakeDib(w, c.height, c.bits, c.compression, c.masks);
    ASSERT_EQ(GetDIBits(cv.dc, cv.bitmap, 0, std::abs(c.height), out.bits(), out.info(), DIB_RGB_COLORS),
              std::abs(c.height));
    EXPECT_EQ(out.bytes, in.bytes);
    // Drawing the DIB gives the same pixels as the bitmap holds.
    Canvas drawn(w, std::abs(c.height));
    StretchDIBits(drawn.dc, 0, 0, w, std::abs(c.height), 0, 0, w, std::abs(c.height), in.bits(), in.info(),
                  DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(drawn.Image(), cv.Image());
  }
}

TEST(Dibs, BottomUpRowsAndSourceRectanglesCountFromTheBottom) {
  // 2 x 4, bottom-up: the first stored row is the bottom one.
  Dib d = MakeDib(2, 4, 24);
  for (int line = 0; line < 4; ++line)
    for (int x = 0; x < 2; ++x) {
      uint8_t* p = d.bits() + line * d.stride() + 3 * x;
      p[0] = 0;
      p[1] = 0;
      p[2] = (uint8_t)(line * 60 + x);  // red carries the stored line
    }
  Canvas cv(2, 4);
  StretchDIBits(cv.dc, 0, 0, 2, 4, 0, 0, 2, 4, d.bits(), d.info(), DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(cv.At(0, 3), RGB(0, 0, 0));
  EXPECT_EQ(cv.At(0, 0), RGB(180, 0, 0));
  // The source rectangle (0, 1, 2, 2) is stored lines 1 and 2.
  Canvas part(2, 2);
  StretchDIBits(part.dc, 0, 0, 2, 2, 0, 1, 2, 2, d.bits(), d.info(), DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(part.At(0, 0), RGB(120, 0, 0));
  EXPECT_EQ(part.At(1, 1), RGB(61, 0, 0));
  // Stretched twice as large.
  Canvas big(4, 8);
  StretchDIBits(big.dc, 0, 0, 4, 8, 0, 0, 2, 4, d.bits(), d.info(), DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(big.At(3, 7), RGB(1, 0, 0));
  EXPECT_EQ(big.At(0, 0), RGB(180, 0, 0));
  // SetDIBitsToDevice draws a band of stored lines without stretching.
  Canvas band(2, 4);
  EXPECT_EQ(SetDIBitsToDevice(band.dc, 0, 0, 2, 4, 0, 0, 0, 4, d.bits(), d.info(), DIB_RGB_COLORS), 4);
  EXPECT_EQ(band.Image(), cv.Image());
}

// A source band of a DIB draws the same pixels as that band of the whole
// picture, bottom-up and top-down, also where the band reaches past the
// picture's top or bottom (those rows stay black).
TEST(Dibs, ASourceBandDrawsAsThatBandOfTheWholePicture) {
  for (int height : {9, -9}) {
    Dib d = MakeDib(5, height, 24);
    for (int line = 0; line < 9; ++line)
      for (int x = 0; x < 5; ++x) {
        uint8_t* p = d.bits() + line * d.stride() + 3 * x;
        p[0] = (uint8_t)(x * 40);
        p[1] = 7;
        p[2] = (uint8_t)(line * 25 + 10);
      }
    Canvas whole(5, 9);
    StretchDIBits(whole.dc, 0, 0, 5, 9, 0, 0, 5, 9, d.bits(), d.info(), DIB_RGB_COLORS, SRCCOPY);
    // Source rectangles as the DIB counts them (from the bottom when bottom-up).
    struct Band {
      int ys, hs;
    } bands[] = {{0, 1}, {3, 2}, {8, 1}, {6, 5}, {-2, 4}, {0, 9}};
    for (const Band& b : bands) {
      SCOPED_TRACE(testing::Message() << "height " << height << ", rows " << b.ys << " + " << b.hs);
      Canvas part(5, b.hs);
      StretchDIBits(part.dc, 0, 0, 5, b.hs, 0, b.ys, 5, b.hs, d.bits(), d.info(), DIB_RGB_COLORS, SRCCOPY);
      const int top = height < 0 ? b.ys : 9 - b.ys - b.hs;  // the band's first row from the top
      for (int y = 0; y < b.hs; ++y)
        for (int x = 0; x < 5; ++x) {
          const int row = top + y;
          const COLORREF want = row < 0 || row >= 9 ? RGB(0, 0, 0) : whole.At(x, row);
          EXPECT_EQ(part.At(x, y), want) << x << ", " << y;
        }
    }
  }
}

TEST(Dibs, DamagedHeadersAreRefused) {
  Dib d = MakeDib(4, 4, 24);
  Canvas cv(4, 4);
  BITMAPINFOHEADER& h = d.info()->bmiHeader;
  struct {
    const char* what;
    void (*spoil)(BITMAPINFOHEADER&);
  } cases[] = {
      {"depth", [](BITMAPINFOHEADER& x) { x.biBitCount = 7; }},
      {"size", [](BITMAPINFOHEADER& x) { x.biSize = 12; }},
      {"width", [](BITMAPINFOHEADER& x) { x.biWidth = -4; }},
      {"huge", [](BITMAPINFOHEADER& x) { x.biWidth = 1 << 20, x.biHeight = 1 << 20; }},
      {"compressed", [](BITMAPINFOHEADER& x) { x.biCompression = BI_RLE8; }},
      {"planes", [](BITMAPINFOHEADER& x) { x.biPlanes = 3; }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    BITMAPINFOHEADER keep = h;
    c.spoil(h);
    EXPECT_EQ(StretchDIBits(cv.dc, 0, 0, 4, 4, 0, 0, 4, 4, d.bits(), d.info(), DIB_RGB_COLORS, SRCCOPY), 0);
    void* bits = nullptr;
    EXPECT_EQ(CreateDIBSection(cv.dc, d.info(), DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(bits, nullptr);
    h = keep;
  }
  h.biClrUsed = 1000;
  h.biBitCount = 8;
  EXPECT_EQ(PfDibHeaderSize(&h), 0u);
}

TEST(Dibs, SectionBitsWrittenByTheCpuAreDrawnAndDrawingReachesTheBits) {
  Dib d = MakeDib(4, -2, 32);  // top-down
  void* raw = nullptr;
  HBITMAP section = CreateDIBSection(nullptr, d.info(), DIB_RGB_COLORS, &raw, nullptr, 0);
  ASSERT_NE(section, nullptr);
  ASSERT_NE(raw, nullptr);
  DWORD* px = static_cast<DWORD*>(raw);
  px[0] = 0x00FF0000;  // red at (0, 0)
  px[7] = 0x000000FF;  // blue at (3, 1)
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mem, section);
  Canvas cv(4, 2);
  BitBlt(cv.dc, 0, 0, 4, 2, mem, 0, 0, SRCCOPY);
  EXPECT_EQ(cv.At(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(cv.At(3, 1), RGB(0, 0, 255));
  // Drawing into the section shows in the bits after GdiFlush.
  RECT r{1, 0, 2, 2};
  FillRect(mem, &r, (HBRUSH)GetStockObject(WHITE_BRUSH));
  GdiFlush();
  EXPECT_EQ(px[1] & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(px[5] & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(px[0], 0x00FF0000u);
  DIBSECTION ds;
  ASSERT_EQ(GetObject(section, sizeof ds, &ds), (int)sizeof ds);
  EXPECT_EQ(ds.dsBm.bmBits, raw);
  EXPECT_EQ(ds.dsBmih.biHeight, -2);
  EXPECT_EQ(ds.dsBm.bmBitsPixel, 32);
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(section);
}

TEST(Dibs, ImagesAndBitmapsConvert) {
  QImage img(3, 2, QImage::Format_ARGB32);
  img.fill(QColor(10, 20, 30));
  HBITMAP bm = PfBitmapFromImage(img);
  ASSERT_NE(bm, nullptr);
  QImage back = PfBitmapToImage(bm);
  EXPECT_EQ(back.size(), QSize(3, 2));
  EXPECT_EQ(back.pixel(2, 1), qRgb(10, 20, 30));
  BITMAP info;
  GetObject(bm, sizeof info, &info);
  EXPECT_EQ(info.bmWidth, 3);
  DeleteObject(bm);
  EXPECT_EQ(PfBitmapFromImage(QImage()), nullptr);
  (void)kWhite;
}

}  // namespace

}  // namespace dib_test
