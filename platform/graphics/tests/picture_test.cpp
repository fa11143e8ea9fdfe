// Pictures from PNG, JPEG and SVG bytes: sizes, refusals before decoding,
// drawing into a mapped DC, and SVG kept as vectors in a PDF.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdio>
#include <string>
#include <vector>

#include "canvas.h"
#include "platform/picture.h"

namespace picture_test {

namespace {

std::vector<BYTE> Bytes(const QByteArray& a) { return std::vector<BYTE>(a.begin(), a.end()); }

// Left half red, right half blue.
std::vector<BYTE> Raster(const char* format, int w, int h) {
  // With an odd w the blue half gets the extra column, since w / 2 rounds down.
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::blue);
  // The unnamed painter is gone at the end of this statement, so painting on the image has
  // finished before it is saved below.
  QPainter(&image).fillRect(0, 0, w / 2, h, Qt::red);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format, 100);
  return Bytes(out);
}

// The extra markup goes in just before the closing tag. The whole text must fit 512 bytes with its
// terminator: snprintf cuts a longer one short and the closing tag is lost. The blue half takes
// what the red leaves, so a width of 41 splits into 20 and 21.
std::vector<BYTE> Svg(int w, int h, const char* extra = "") {
  char text[512];
  std::snprintf(text, sizeof text,
                "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
                "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"%d\" height=\"%d\">"
                "<rect x=\"0\" y=\"0\" width=\"%d\" height=\"%d\" fill=\"#ff0000\"/>"
                "<rect x=\"%d\" y=\"0\" width=\"%d\" height=\"%d\" fill=\"#0000ff\"/>%s</svg>",
                w, h, w / 2, h, w / 2, w - w / 2, h, extra);
  return Bytes(QByteArray(text));
}

// The CRC that PNG chunks carry, worked bit by bit, lowest bit first. The term 0u - (c & 1u) is
// all ones when the low bit is set and zero otherwise, so the polynomial is mixed in without a
// branch.
uint32_t Crc32(const BYTE* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// Overwrites four bytes in place, most significant first; at + 3 must lie inside v.
void PutBig32(std::vector<BYTE>& v, size_t at, uint32_t x) {
  v[at] = BYTE(x >> 24), v[at + 1] = BYTE(x >> 16), v[at + 2] = BYTE(x >> 8), v[at + 3] = BYTE(x);
}

// A PNG whose header (with a correct checksum) announces w x h.
std::vector<BYTE> PngClaiming(uint32_t w, uint32_t h) {
  std::vector<BYTE> v = Raster("png", 8, 8);
  // Signature (8), IHDR length (4), "IHDR" (4), width, height at 16 and 20.
  PutBig32(v, 16, w);
  PutBig32(v, 20, h);
  // The checksum covers the chunk's type and its 13 data bytes, 4 + 13 = 17 from offset 12, and is
  // stored right after them at 29. It has to be computed after both sizes are patched, or the
  // picture would count as damaged instead of too large.
  PutBig32(v, 29, Crc32(&v[12], 17));
  return v;
}

// A JPEG whose frame header announces w x h.
std::vector<BYTE> JpegClaiming(uint16_t w, uint16_t h) {
  std::vector<BYTE> v = Raster("jpeg", 16, 16);
  // Looks for the first baseline (C0) or progressive (C2) frame marker, starting past the two-byte
  // start-of-image marker. After the marker come a length (2 bytes) and the precision (1), so the
  // height is at 5 and the width at 7, both big-endian: 60000 is stored as EA 60. A JPEG header
  // has no checksum to renew.
  for (size_t i = 2; i + 9 < v.size(); ++i)
    if (v[i] == 0xFF && (v[i + 1] == 0xC0 || v[i + 1] == 0xC2)) {
      v[i + 5] = BYTE(h >> 8), v[i + 6] = BYTE(h), v[i + 7] = BYTE(w >> 8), v[i + 8] = BYTE(w);
      break;
    }
  return v;
}

// Colours within a few levels (a PDF's raster goes through its compression).
bool Near(QRgb want, QRgb got) {
  return std::abs(qRed(want) - qRed(got)) <= 8 && std::abs(qGreen(want) - qGreen(got)) <= 8 &&
         std::abs(qBlue(want) - qBlue(got)) <= 8;
}

// Runs cmd through the shell and returns what it prints, or an empty string when it cannot be
// started. The exit status is dropped, so callers add 2>&1 to have error messages in the text they
// check.
std::string Output(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  return out;
}

TEST(Picture, EachFormatKeepsItsBytesAndKnowsItsNaturalSize) {
  struct Case {
    const char* name;
    std::vector<BYTE> bytes;
    PfPicture::Format format;
    SIZE pixels;
  } cases[] = {
      {"png", Raster("png", 40, 30), PfPicture::kPng, {40, 30}},
      {"jpeg", Raster("jpeg", 64, 48), PfPicture::kJpeg, {64, 48}},
      {"svg", Svg(120, 80), PfPicture::kSvg, {120, 80}},
  };
  for (const Case& c : cases) {
    PfPicture picture;
    ASSERT_EQ(PfPicture::kOk, picture.Load(c.bytes.data(), c.bytes.size())) << c.name;
    EXPECT_EQ(c.format, picture.GetFormat()) << c.name;
    EXPECT_EQ(c.bytes, picture.GetBytes()) << c.name;
    EXPECT_EQ(c.pixels.cx, picture.GetSizePixels().cx) << c.name;
    EXPECT_EQ(c.pixels.cy, picture.GetSizePixels().cy) << c.name;
    // 2540 HIMETRIC per inch of 96 pixels, rounded.
    EXPECT_EQ(MulDiv(c.pixels.cx, 2540, 96), picture.GetSizeHimetric().cx) << c.name;
    EXPECT_EQ(MulDiv(c.pixels.cy, 2540, 96), picture.GetSizeHimetric().cy) << c.name;
  }
}

// One picture goes through all the cases after a good load, so a refusal that altered anything
// would also show in the cases after it.
TEST(Picture, RefusalsLeaveThePictureAsItWas) {
  std::vector<BYTE> png = Raster("png", 40, 30);
  std::vector<BYTE> truncated(png.begin(), png.begin() + (long)png.size() / 2);
  std::vector<BYTE> badChunk = png;
  badChunk[png.size() / 2] ^= 0x5A;  // a checksum that no longer matches
  // The length is given because the data holds zero bytes, where a plain C string would end.
  std::vector<BYTE> gif = Bytes(QByteArray("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14));
  std::vector<BYTE> huge(PfPicture::kMaxBytes + 1, 0);
  // The PNG signature in front makes this data of a known format, so the size is what it is
  // refused for.
  std::memcpy(huge.data(), png.data(), 8);
  struct Case {
    const char* name;
    std::vector<BYTE> bytes;
    PfPicture::Status status;
  } cases[] = {
      {"truncated png", truncated, PfPicture::kDamaged},
      {"png with a bad chunk", badChunk, PfPicture::kDamaged},
      {"png of 60000 x 60000", PngClaiming(60000, 60000), PfPicture::kTooLarge},
      {"png one pixel too wide", PngClaiming(PfPicture::kMaxSide + 1, 1), PfPicture::kTooLarge},
      {"jpeg of 60000 x 60000", JpegClaiming(60000, 60000), PfPicture::kTooLarge},
      {"svg of 60000 x 10", Svg(60000, 10), PfPicture::kTooLarge},
      {"svg naming a file", Svg(10, 10, "<image xlink:href=\"/etc/hostname\" width=\"5\" height=\"5\"/>"),
       PfPicture::kDamaged},
      {"svg naming a url", Svg(10, 10, "<image href = 'http://example.invalid/a.png' width=\"5\" height=\"5\"/>"),
       PfPicture::kDamaged},
      {"svg that is no svg", Bytes("<?xml version=\"1.0\"?><note>hello</note>"), PfPicture::kDamaged},
      {"gif", gif, PfPicture::kUnknownFormat},
      {"empty", {}, PfPicture::kUnknownFormat},
      {"more than 64 MB", huge, PfPicture::kTooLarge},
  };
  // References that stay inside the document, a fragment and a data URL, are accepted, unlike the
  // file and the web address in the cases above.
  std::vector<BYTE> good = Svg(30, 20, "<use xlink:href=\"#a\"/><image href=\"data:,\" width=\"1\" height=\"1\"/>");
  PfPicture picture;
  ASSERT_EQ(PfPicture::kOk, picture.Load(good.data(), good.size()));
  for (const Case& c : cases) {
    // For the empty case data() may be null, with a size of 0.
    EXPECT_EQ(c.status, picture.Load(c.bytes.data(), c.bytes.size())) << c.name;
    EXPECT_EQ(PfPicture::kSvg, picture.GetFormat()) << c.name;
    EXPECT_EQ(good, picture.GetBytes()) << c.name;
    EXPECT_EQ(30, picture.GetSizePixels().cx) << c.name;
  }
}

// The view's mapping: twips, y upward, 96 pixels per inch. A rectangle given
// top-left to bottom-right in those units draws the picture upright.
TEST(Picture, StretchesIntoALogicalRectangleUprightAndInsideTheClip) {
  for (auto bytes : {Raster("png", 40, 30), Svg(40, 30)}) {
    PfPicture picture;
    ASSERT_EQ(PfPicture::kOk, picture.Load(bytes.data(), bytes.size()));
    Canvas canvas(200, 100);
    // The mode comes first because the fixed modes ignore extents. 1440 units to 96 pixels makes
    // 15 units a pixel, and the negative extent turns y upward: device (20, 10) is logical (300,
    // -150).
    SetMapMode(canvas.dc, MM_ANISOTROPIC);
    SetWindowExtEx(canvas.dc, 1440, 1440, nullptr);
    SetViewportExtEx(canvas.dc, 96, -96, nullptr);
    // Device (20,10)-(180,90): 160 x 80 pixels.
    const RECT r{20 * 15, -10 * 15, 180 * 15, -90 * 15};
    // The region is in device pixels, whatever the mapping. The DC keeps a copy of it, so it can
    // be deleted once selected.
    HRGN clip = CreateRectRgn(0, 0, 150, 100);
    SelectClipRgn(canvas.dc, clip);
    DeleteObject(clip);
    // The picture fills the rectangle without keeping its proportions: 40 x 30 becomes 160 x 80.
    ASSERT_TRUE(picture.Draw(canvas.dc, r));
    // Finishes pending drawing before the pixels are read.
    PfFlushDC(canvas.dc);
    // The colours meet in the middle of the rectangle, at x = 20 + 80 = 100, so 95 is still red
    // and 105 already blue.
    EXPECT_EQ(RGB(255, 0, 0), canvas.At(30, 50));
    EXPECT_EQ(RGB(255, 0, 0), canvas.At(95, 20));
    EXPECT_EQ(RGB(0, 0, 255), canvas.At(105, 80));
    EXPECT_EQ(RGB(255, 255, 255), canvas.At(160, 50));  // clipped
    EXPECT_EQ(RGB(255, 255, 255), canvas.At(10, 50));
    // The clip ends at 150, leaving 150 - 20 = 130 of the 160 columns.
    EXPECT_EQ(QRect(20, 10, 130, 80), canvas.Ink());
    canvas.Image().save(QString::fromStdString(
        ArtifactPath(picture.GetFormat() == PfPicture::kSvg ? "picture_svg.png" : "picture_png.png")));
  }
  PfPicture empty;
  Canvas canvas(10, 10);
  // A picture that has loaded nothing reports that it drew nothing.
  EXPECT_FALSE(empty.Draw(canvas.dc, RECT{0, 0, 10, 10}));
}

TEST(Picture, PdfHoldsAnSvgAsPathsAndARasterAsAnImage) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string pdf = dir.filePath("pictures.pdf").toStdString();
  std::vector<BYTE> svgBytes = Svg(120, 80), pngBytes = Raster("png", 120, 80);
  PfPicture svg, png;
  ASSERT_EQ(PfPicture::kOk, svg.Load(svgBytes.data(), svgBytes.size()));
  ASSERT_EQ(PfPicture::kOk, png.Load(pngBytes.data(), pngBytes.size()));
  CDC dc;
  ASSERT_TRUE(dc.CreateDC("WINSPOOL", "PDF", nullptr, nullptr));
  DOCINFO di{};
  di.cbSize = sizeof di;
  di.lpszOutput = pdf.c_str();
  ASSERT_GT(dc.StartDoc(&di), 0);
  // Each picture one inch from the top left, two inches wide, one high.
  for (const PfPicture* picture : {&svg, &png}) {
    // The order of the loop fixes the page numbers used below: the SVG is page 1, the PNG page 2.
    ASSERT_GT(dc.StartPage(), 0);
    dc.SetMapMode(MM_TWIPS);
    ASSERT_TRUE(picture->Draw(&dc, RECT{1440, -1440, 4320, -2880}));
    ASSERT_GT(dc.EndPage(), 0);
  }
  // The document must be ended before other programs read the file.
  ASSERT_GT(dc.EndDoc(), 0);
  dc.DeleteDC();
  // pdfimages lists the images of each page: none on the SVG's page.
  const std::string images = Output("pdfimages -list '" + pdf + "' 2>&1");
  // Each row of the listing starts with its page number, padded to four columns. The check for
  // page 2 also guards this one: if pdfimages failed, there would be no rows at all and this check
  // alone would pass.
  EXPECT_EQ(std::string::npos, images.find("\n   1 ")) << images;
  EXPECT_NE(std::string::npos, images.find("\n   2 ")) << images;
  for (int page = 1; page <= 2; ++page) {
    const std::string out = dir.filePath("page").toStdString() + std::to_string(page);
    // With -singlefile the output is named exactly out plus ".png", without a page number added.
    ASSERT_EQ(0, std::system(("pdftoppm -png -r 72 -f " + std::to_string(page) + " -l " + std::to_string(page) +
                              " -singlefile '" + pdf + "' '" + out + "'")
                                 .c_str()));
    QImage image(QString::fromStdString(out + ".png"));
    ASSERT_FALSE(image.isNull());
    // At 72 dpi: the picture covers (72..216, 72..144).
    EXPECT_PRED2(Near, qRgb(255, 0, 0), image.pixel(100, 108)) << page;
    // The halves meet at x = 144. The points tested for white lie left of the picture (60 < 72)
    // and below it (160 > 144).
    EXPECT_PRED2(Near, qRgb(0, 0, 255), image.pixel(190, 108)) << page;
    EXPECT_EQ(qRgb(255, 255, 255), image.pixel(60, 108)) << page;
    EXPECT_EQ(qRgb(255, 255, 255), image.pixel(100, 160)) << page;
    // Copied out because the temporary folder is removed with dir at the end of the test.
    QFile::copy(QString::fromStdString(out + ".png"),
                QString::fromStdString(ArtifactPath(page == 1 ? "picture_pdf_svg.png" : "picture_pdf_png.png")));
  }
}

}  // namespace

}  // namespace picture_test
