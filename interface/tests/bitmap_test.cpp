// Packed bitmaps, their palette and colours, and the cache of images.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <QImage>
#include <vector>

#include "interface/controls/MCBitmap.h"
#include "platform/graphics_qt.h"
#include "ui_support.h"

namespace {

// Checks packed bitmaps, their colour tables and palettes, and the cache of images against
// pictures built in memory. A helper lays out header, colour table and pixel rows in one byte
// block, the test registers the block under a name or a numeric id, and bitmaps or the image cache
// then load it by that name. Resources, the shared palette and the image manager belong to the
// whole process, so state passes from one test to the next. Tests therefore set the shared palette
// before mapping colours and put it back to null, and the cache tests empty the cache before they
// look anything up.
const char* IdName(unsigned id) { return (const char*)(uintptr_t)(WORD)id; }

// A packed DIB of the given depth whose pixel at (x, y) from the top left
// has index or colour f(x, y).
template <class F>
std::vector<BYTE> Dib(int w, int h, int bits, F f, int colorsUsed = 0) {
  // With colorsUsed 0 the table gets the full size for the depth and biClrUsed stays 0, which in a
  // DIB header means just that.
  const int colors = colorsUsed ? colorsUsed : MCBitmap::ColorsFor(bits);
  // Bits are rounded up to whole bytes first, then the row is padded to a multiple of four. Five
  // pixels at 24 bits take 15 bytes and a row of 16; three at 4 bits take 2 bytes and a row of 4.
  const long row = MCBitmap::CalcScanWidth(((long)w * bits + 7) / 8);
  // The vector starts out zeroed. The 4-bit case below depends on it, since it ORs each half byte
  // into place, and the padding at the row ends stays 0.
  std::vector<BYTE> d(40 + (size_t)colors * 4 + (size_t)(row * h));
  BITMAPINFOHEADER hd{};
  hd.biSize = 40;
  hd.biWidth = w;
  hd.biHeight = h;
  hd.biPlanes = 1;
  hd.biBitCount = (WORD)bits;
  hd.biClrUsed = (DWORD)colorsUsed;
  memcpy(d.data(), &hd, 40);
  // The table follows the 40-byte header directly. RGBQUAD holds blue first, so the third value of
  // each initialiser is the red one.
  RGBQUAD* table = reinterpret_cast<RGBQUAD*>(d.data() + 40);
  // Index i: red i, green 255 - i, blue 0.
  for (int i = 0; i < colors; ++i) table[i] = RGBQUAD{0, (BYTE)(255 - i), (BYTE)i, 0};
  BYTE* px = d.data() + 40 + colors * 4;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // A positive biHeight means the rows are stored bottom up. With h = 4, row y = 0 is written
      // as stored row 3, so callers can think from the top left.
      BYTE* r = px + (h - 1 - y) * row;
      const unsigned v = f(x, y);
      if (bits == 8) r[x] = (BYTE)v;
      if (bits == 24) {
        // A COLORREF has red in its lowest byte, while 24-bit DIB pixels are stored blue, green,
        // red, so the channels are taken apart and written one by one.
        r[3 * x] = GetBValue(v);
        r[3 * x + 1] = GetGValue(v);
        r[3 * x + 2] = GetRValue(v);
      }
      // Two pixels share a byte and the left one takes the high half. Indices 1, 2, 3 give the
      // bytes 0x12 and 0x30.
      if (bits == 4) r[x / 2] |= (BYTE)((v & 0xF) << (x % 2 ? 0 : 4));
    }
  return d;
}

// Built on the first call and then handed out again and again, so no test may delete it. The
// bitmap it is made from is gone once the lambda returns, and the palette is used only after that.
MCPalette* GreyPalette() {
  static MCPalette* palette = [] {
    MCBitmap grey;
    grey.Create(CSize(1, 1), 8);  // a grey ramp
    return new MCPalette(&grey);
  }();
  return palette;
}

TEST(Bitmap, RowSizesAndPixels) {
  // Sizes are whole rows padded to four bytes. 33 pixels at 1 bit need 5 bytes and take 8; 9 at 4
  // bits also need 5 and take 8; 10 at 24 bits need 30 and take 32, so three rows make 96.
  EXPECT_EQ(MCBitmap::CalcDataSize(CSize(33, 1), 1), 8);
  EXPECT_EQ(MCBitmap::CalcDataSize(CSize(9, 1), 4), 8);
  EXPECT_EQ(MCBitmap::CalcDataSize(CSize(10, 1), 8), 12);
  EXPECT_EQ(MCBitmap::CalcDataSize(CSize(10, 3), 24), 96);
  MCBitmap b;
  // A bitmap with nothing in it must answer with a zero size and a null address rather than fail.
  EXPECT_EQ(b.GetDimensions(), CSize(0, 0));
  EXPECT_EQ(b.GetPixelAddress(0, 0), nullptr);
  // Without arguments Create gives 10 x 10 pixels at 8 bits with a grey ramp as colour table,
  // where entry i is (i, i, i).
  ASSERT_TRUE(b.Create());
  EXPECT_EQ(b.GetDimensions(), CSize(10, 10));
  EXPECT_EQ(b.GetColorsUsed(), 256);
  EXPECT_EQ(b.GetColorTable()[3].rgbRed, 3);
  // The top-left pixel is at the start of the last row.
  EXPECT_EQ(b.GetPixelAddress(0, 0), b.GetData() + 9 * 12);
  EXPECT_EQ(b.GetPixelAddress(9, 9), b.GetData() + 9);
  // The valid range is 0 to 9 on both axes. One step past either end gives null, so callers can
  // test the pointer instead of the coordinates.
  EXPECT_EQ(b.GetPixelAddress(10, 0), nullptr);
  EXPECT_EQ(b.GetPixelAddress(0, -1), nullptr);
  EXPECT_FALSE(b.Create(CSize(0, 5), 8));
  EXPECT_FALSE(b.Create(CSize(5, 5), 7));
}

TEST(Bitmap, CopiesOwnTheirData) {
  MCBitmap a;
  ASSERT_TRUE(a.Create(CSize(4, 4), 8));
  *a.GetPixelAddress(1, 1) = 42;
  a.SetPalette(new MCPalette(&a));
  {
    // The inner block ends the lives of b and c before a is checked again. A buffer or palette
    // shared between them would then be gone or changed under a.
    MCBitmap b(a);
    EXPECT_NE(b.GetData(), a.GetData());
    EXPECT_EQ(*b.GetPixelAddress(1, 1), 42);
    EXPECT_NE(b.GetPalette(), a.GetPalette());
    *b.GetPixelAddress(1, 1) = 7;
    MCBitmap c;
    c = b;
    // Self-assignment has to keep the contents. An assignment that let go of the old data before
    // copying would lose the 7 checked next.
    c = c;
    EXPECT_EQ(*c.GetPixelAddress(1, 1), 7);
  }  // the copies are gone; the source keeps its data and palette
  EXPECT_EQ(*a.GetPixelAddress(1, 1), 42);
  EXPECT_EQ(a.GetPalette()->GetNumColors(), 256);
}

TEST(Bitmap, ColoursReplacedAndMapped) {
  // Both this palette and the table of a newly created 8-bit bitmap are grey ramps, so
  // PALETTEINDEX(n) means grey n whichever of them is consulted.
  MCPalette::SetSharedPalette(GreyPalette());
  MCBitmap b;
  ASSERT_TRUE(b.Create(CSize(4, 4), 8));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) *b.GetPixelAddress(x, y) = 9;
  const RGBQUAD before = b.GetColorTable()[9];
  // Replacing an entry with itself still reports success, and the four bytes of the entry must
  // come out unchanged.
  EXPECT_EQ(b.ReplaceColorIndex(PALETTEINDEX(9), PALETTEINDEX(9)), 1);
  EXPECT_EQ(memcmp(&b.GetColorTable()[9], &before, 4), 0);
  // An exact colour, a palette index and a near colour all name entry 200.
  b.ReplaceColorIndex(RGB(9, 9, 9), PALETTEINDEX(200));
  // Only the table entry changes here: pixels keep index 9 but now show grey 200. ReplacePixels
  // below does the reverse, changing indices and leaving the table.
  EXPECT_EQ(b.GetColorTable()[9].rgbRed, 200);
  EXPECT_EQ(*b.GetPixelAddress(0, 0), 9) << "pixels untouched";
  CRect inner(1, 1, 3, 3);
  // Entry 9 of b's own table is grey 200 by now, so (9, 9, 10) can lead to index 9 only through an
  // unchanged ramp such as the shared palette. There entry 9 is at squared distance 1 and entry 10
  // at 2.
  b.ReplacePixels(PALETTERGB(9, 9, 10), PALETTEINDEX(5), inner);
  EXPECT_EQ(*b.GetPixelAddress(1, 1), 5);
  EXPECT_EQ(*b.GetPixelAddress(2, 2), 5);
  EXPECT_EQ(*b.GetPixelAddress(3, 3), 9) << "right and bottom edges excluded";
  EXPECT_EQ(*b.GetPixelAddress(0, 1), 9);
  // An empty rectangle must change nothing; it must not be taken to mean the whole bitmap.
  CRect none(2, 2, 2, 2);
  b.ReplacePixels(PALETTEINDEX(5), PALETTEINDEX(1), none);
  EXPECT_EQ(*b.GetPixelAddress(2, 2), 5);

  // Mapping onto the shared palette: every pixel takes the nearest grey.
  std::vector<BYTE> dib = Dib(3, 1, 8, [](int x, int) { return (unsigned)(x * 100); });
  MCBitmapResources::Register("Mapped", dib.data(), dib.size());
  MCBitmap m;
  ASSERT_TRUE(m.Create("Mapped"));
  m.MapColorsToPalette();
  // Index 100 was (100, 155, 0): nearest grey is 85.
  EXPECT_EQ(*m.GetPixelAddress(1, 0), 85);
  // Mapping also swaps the table for the shared palette's colours. Entry 85 had green 170 before.
  // The header, which came with biClrUsed 0, now states the count outright.
  EXPECT_EQ(m.GetColorTable()[85].rgbGreen, 85);
  EXPECT_EQ(m.GetHeader()->biClrUsed, 256u);
  // Mapping a bitmap that uses the resource in place leaves the resource as it was.
  MCBitmap attached;
  ASSERT_TRUE(attached.AttachResource("Mapped", 0));
  attached.MapColorsToPalette();
  EXPECT_EQ(*attached.GetPixelAddress(1, 0), 85);
  size_t size = 0;
  const BYTE* resource = MCBitmapResources::Find("Mapped", &size);
  ASSERT_EQ(size, dib.size());
  EXPECT_EQ(memcmp(resource, dib.data(), size), 0);
  // The shared palette is process-wide, so it is taken away again before other tests run.
  MCPalette::SetSharedPalette(nullptr);
}

TEST(Bitmap, WritesToAnAttachedBitmapLeaveTheResourceAsItWas) {
  MCPalette::SetSharedPalette(GreyPalette());
  // 4 x 2, every pixel index 3 (colour 3, 252, 0).
  const std::vector<BYTE> dib = Dib(4, 2, 8, [](int, int) { return 3u; });
  MCBitmapResources::Register("SharedFace", dib.data(), dib.size());
  // Each case pairs one way of writing with a check that the write arrived. The lambdas capture
  // nothing, which lets them convert to plain function pointers.
  struct Case {
    const char* what;
    void (*write)(MCBitmap&);
    bool (*written)(MCBitmap&);
  } cases[] = {
      {"colour index", [](MCBitmap& b) { b.ReplaceColorIndex(PALETTEINDEX(3), PALETTEINDEX(200)); },
       [](MCBitmap& b) { return b.GetColorTable()[3].rgbRed == 200; }},
      {"pixels",
       [](MCBitmap& b) {
         CRect all(0, 0, 4, 2);
         b.ReplacePixels(PALETTEINDEX(3), PALETTEINDEX(7), all);
       },
       [](MCBitmap& b) { return *b.GetPixelAddress(2, 1) == 7; }},
      {"pixel address", [](MCBitmap& b) { *b.GetPixelAddress(1, 0) = 9; },
       [](MCBitmap& b) { return *b.GetPixelAddress(1, 0) == 9 && *b.GetPixelAddress(0, 0) == 3; }},
  };
  for (const Case& c : cases) {
    // A new bitmap is attached for each case. One that had already written would be off the
    // resource, and the next write would prove nothing.
    MCBitmap attached;
    ASSERT_TRUE(attached.AttachResource("SharedFace", 0)) << c.what;
    c.write(attached);
    EXPECT_TRUE(c.written(attached)) << c.what;
    size_t size = 0;
    const BYTE* resource = MCBitmapResources::Find("SharedFace", &size);
    ASSERT_EQ(size, dib.size()) << c.what;
    EXPECT_EQ(memcmp(resource, dib.data(), size), 0) << c.what;
    // The first write moves the bitmap to a copy of its own, so its header no longer lies in the
    // resource. GetPixelAddress hands out a writable pointer, so the move has to come before the
    // address is returned.
    EXPECT_NE(attached.GetHeader(), (const void*)resource) << c.what;
    // A bitmap made from the resource later has the resource's own colours.
    MCBitmap later;
    ASSERT_TRUE(later.Create("SharedFace")) << c.what;
    EXPECT_EQ(*later.GetPixelAddress(1, 0), 3) << c.what;
    EXPECT_EQ(later.GetColorTable()[3].rgbRed, 3) << c.what;
  }
  // Reading through an attached bitmap's colours leaves it on the resource
  // until it writes.
  MCBitmap reader;
  ASSERT_TRUE(reader.AttachResource("SharedFace", 0));
  // Entry 3 replaced by itself succeeds without changing a byte, so no copy is made and the header
  // still points into the resource.
  EXPECT_EQ(reader.ReplaceColorIndex(PALETTEINDEX(3), PALETTEINDEX(3)), 1);
  EXPECT_EQ((const void*)reader.GetHeader(), (const void*)MCBitmapResources::Find("SharedFace"));
  MCPalette::SetSharedPalette(nullptr);
}

TEST(Bitmap, OtherDepthsAreConvertedTo8Bits) {
  MCPalette::SetSharedPalette(GreyPalette());
  // The colours are greys 0, 60, 120, 180 and 240, which the ramp holds exactly, so mapping x = 3
  // must give index 180 with no rounding.
  std::vector<BYTE> rgb = Dib(5, 2, 24, [](int x, int) { return (unsigned)RGB(x * 60, x * 60, x * 60); });
  MCBitmapResources::Register("Deep", rgb.data(), rgb.size());
  MCBitmap deep;
  ASSERT_TRUE(deep.Create("Deep"));
  EXPECT_EQ(deep.GetPixelAddress(0, 0), nullptr) << "pixels by address are 8-bit only";
  deep.MapColorsToPalette();
  EXPECT_EQ(deep.GetColorDepth(), 8);
  EXPECT_EQ(*deep.GetPixelAddress(3, 1), 180);
  std::vector<BYTE> nib = Dib(3, 1, 4, [](int x, int) { return (unsigned)(x + 1); });
  MCBitmapResources::Register("Nibbles", nib.data(), nib.size());
  MCBitmap four;
  ASSERT_TRUE(four.Create("Nibbles"));
  four.MapColorsToPalette();
  // This has to be an ASSERT: GetPixelAddress gives null at other depths, and the next check reads
  // through its result.
  ASSERT_EQ(four.GetColorDepth(), 8);
  // Index 2 of the source was (2, 253, 0): the nearest grey is 85.
  EXPECT_EQ(*four.GetPixelAddress(1, 0), 85);
  MCPalette::SetSharedPalette(nullptr);
}

TEST(Bitmap, DamagedAndMissingResources) {
  MCBitmap b;
  EXPECT_FALSE(b.Create("No such picture"));
  EXPECT_FALSE(b.AttachResource(IdName(999), 1));
  std::vector<BYTE> dib = Dib(8, 8, 8, [](int, int) { return 1u; });
  // The whole resource is 40 + 1024 + 64 = 1128 bytes. Without the last 10, only 54 of the 64
  // pixel bytes are left.
  std::vector<BYTE> cut(dib.begin(), dib.end() - 10);
  MCBitmapResources::Register("Cut", cut.data(), cut.size());
  EXPECT_FALSE(b.Create("Cut")) << "pixel rows past the end are refused";
  std::vector<BYTE> wide = dib;
  // 100000 entries would make a table of 400000 bytes, far past the end of this 1128-byte
  // resource, so the count has to be checked before it is used to find the pixels.
  reinterpret_cast<BITMAPINFOHEADER*>(wide.data())->biClrUsed = 100000;
  MCBitmapResources::Register("Wide", wide.data(), wide.size());
  EXPECT_FALSE(b.Create("Wide"));
  EXPECT_FALSE(MCBitmapResources::RegisterFile("x", "/nonexistent/file.bmp"));
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  CRect r(0, 0, 4, 4);
  // No load into b has succeeded up to here, so it is still empty and drawing it reports 0.
  EXPECT_EQ(b.Draw(&dc, r, r), 0);
  // A resource that names fewer colours than its depth holds.
  std::vector<BYTE> few = Dib(
      2, 2, 8, [](int x, int) { return (unsigned)x; }, 2);
  MCBitmapResources::Register("Few", few.data(), few.size());
  // An attached bitmap works with the two entries the resource really has, and its palette has two
  // colours as well.
  ASSERT_TRUE(b.AttachResource("Few", 1));
  EXPECT_EQ(b.GetColorsUsed(), 2);
  EXPECT_EQ(b.GetPalette()->GetNumColors(), 2);
  // Made by Create instead, the same resource gets the full 256-entry table of its depth, so an
  // index above 1 is still inside the table. The given entry 1 is kept.
  ASSERT_TRUE(b.Create("Few"));
  EXPECT_EQ(b.GetColorsUsed(), 256);
  EXPECT_EQ(b.GetColorTable()[1].rgbRed, 1);
}

// A maker of pictures runs once, when one of its names is first wanted: a
// look-up, a registration or an unregistration of it. What is registered
// under its names before it runs is kept, as if it had run at once.
int g_makerRuns = 0;
// The look-ups in here ask for the maker's own names while it is running, and they must not start
// it a second time. They also skip names that are already registered, which is how an earlier
// picture survives.
void MakeLaterPictures() {
  ++g_makerRuns;
  const std::vector<BYTE> dib = Dib(2, 2, 8, [](int, int) { return 7u; });
  for (const char* name : {"Later0", "Later1", "Later2"})
    if (!MCBitmapResources::Find(name)) MCBitmapResources::Register(name, dib.data(), dib.size());
  if (!MCBitmapResources::Find(IdName(4321))) MCBitmapResources::Register(IdName(4321), dib.data(), dib.size());
}

TEST(Bitmap, PicturesOfAMakerAreDrawnWhenFirstWanted) {
  const char* const names[] = {"Later0", "Later1", "Later2", IdName(4321)};
  const std::vector<BYTE> own = Dib(3, 3, 8, [](int, int) { return 1u; });
  struct Case {
    const char* first;  // what is done first, to one of the names
    int action;         // 0 look up, 1 register own, 2 unregister
  } cases[] = {{"Later1", 0}, {"Later0", 1}, {"Later2", 2}};
  for (const Case& c : cases) {
    for (const char* name : names) MCBitmapResources::Unregister(name);
    // Reset only after the names are unregistered, because an unregistration can itself run a
    // maker that is still waiting.
    g_makerRuns = 0;
    MCBitmapResources::RegisterMaker(names, std::size(names), MakeLaterPictures);
    EXPECT_EQ(g_makerRuns, 0) << "drawn before it is wanted";
    // A look-up of a name that is not on the maker's list must leave the maker waiting.
    EXPECT_EQ(MCBitmapResources::Find("Other picture"), nullptr);
    EXPECT_EQ(g_makerRuns, 0) << "another name's look-up draws it";
    if (c.action == 0) {
      EXPECT_NE(MCBitmapResources::Find(c.first), nullptr);
    }
    if (c.action == 1) MCBitmapResources::Register(c.first, own.data(), own.size());
    if (c.action == 2) MCBitmapResources::Unregister(c.first);
    EXPECT_EQ(g_makerRuns, 1) << c.first << " " << c.action;
    for (const char* name : names) {
      size_t size = 0;
      const BYTE* dib = MCBitmapResources::Find(name, &size);
      // After an unregistration the maker has run and its picture for that name has been removed.
      // The name must stay missing, not be drawn anew by this look-up.
      const bool gone = c.action == 2 && name == c.first;
      ASSERT_EQ(dib == nullptr, gone) << c.action;
      if (gone) continue;
      const bool mine = c.action == 1 && name == c.first;
      // The sizes tell the two pictures apart: 3 x 3 takes 40 + 1024 + 12 = 1076 bytes and 2 x 2
      // takes 40 + 1024 + 8 = 1072.
      EXPECT_EQ(size, mine ? own.size() : Dib(2, 2, 8, [](int, int) { return 7u; }).size());
    }
    EXPECT_EQ(g_makerRuns, 1) << "drawn twice";
  }
}

TEST(ImageCache, KeyedByFullNameAndRecolouredOnce) {
  MCImageMgr& mgr = MCImageMgr::GetImageMgr();
  // There is one image manager for the process, so pictures cached by earlier tests are dropped
  // first.
  mgr.RemoveImages();
  MCPalette::SetSharedPalette(GreyPalette());
  std::vector<BYTE> a = Dib(2, 2, 8, [](int, int) { return 1u; });
  std::vector<BYTE> b = Dib(3, 3, 8, [](int, int) { return 2u; });
  // These two names have the same 33-hash.
  MCBitmapResources::Register("Ez", a.data(), a.size());
  MCBitmapResources::Register("FY", b.data(), b.size());
  MCBitmapResources::Register(IdName(300), a.data(), a.size());
  MCBitmap* ez = mgr.AddImage("Ez", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
  MCBitmap* fy = mgr.AddImage("FY", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
  ASSERT_NE(ez, nullptr);
  ASSERT_NE(fy, nullptr);
  // The hashes agree because 69 * 33 + 122 and 70 * 33 + 89 are both 2399. Only a comparison of
  // the full names keeps the two images apart.
  EXPECT_NE(ez, fy);
  EXPECT_EQ(ez->GetDimensions(), CSize(2, 2));
  EXPECT_EQ(fy->GetDimensions(), CSize(3, 3));
  EXPECT_EQ(mgr.GetImage("Ez"), ez);

  // Index 1 is the face colour: it becomes the system's button face, once.
  MCBitmap* id = mgr.AddImage(300, PALETTEINDEX(1), 0xFFFFFFFF, 0xFFFFFFFF);
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  EXPECT_EQ(RGB(id->GetColorTable()[1].rgbRed, id->GetColorTable()[1].rgbGreen, id->GetColorTable()[1].rgbBlue), face);
  // The image is already cached, so the new keys are ignored and the same pointer comes back.
  // Recolouring again would have turned entry 2 into the face colour.
  EXPECT_EQ(mgr.AddImage(300, PALETTEINDEX(2), PALETTEINDEX(1), 0xFFFFFFFF), id);
  EXPECT_NE(RGB(id->GetColorTable()[2].rgbRed, id->GetColorTable()[2].rgbGreen, id->GetColorTable()[2].rgbBlue), face);
  EXPECT_EQ(mgr.GetImage(300u), id);

  // A missing resource gives one empty image that draws nothing.
  MCBitmap* missing = mgr.AddImage("Nowhere", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
  ASSERT_NE(missing, nullptr);
  EXPECT_TRUE(missing->IsEmpty());
  EXPECT_EQ(mgr.AddImage("Nowhere", 0, 0, 0), missing);
  // The pointers obtained from the cache above are not used after this call.
  mgr.RemoveImages();
  EXPECT_EQ(mgr.GetImage("Ez"), nullptr);
  EXPECT_EQ(mgr.GetImageCount(), 0);
  MCPalette::SetSharedPalette(nullptr);
}

TEST(ImageCache, AMissingPictureIsLookedForAgainOnceItIsRegistered) {
  MCImageMgr& mgr = MCImageMgr::GetImageMgr();
  mgr.RemoveImages();
  MCBitmap* missing = mgr.AddImage("Later", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
  ASSERT_NE(missing, nullptr);
  EXPECT_TRUE(missing->IsEmpty());
  // If the failure were kept under the name, the picture registered below would never be found.
  EXPECT_EQ(mgr.GetImage("Later"), nullptr) << "a failed look-up is not kept";
  EXPECT_EQ(mgr.GetImageCount(), 0);
  std::vector<BYTE> dib = Dib(5, 4, 8, [](int, int) { return 2u; });
  MCBitmapResources::Register("Later", dib.data(), dib.size());
  MCBitmap* found = mgr.AddImage("Later", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->GetDimensions(), CSize(5, 4));
  EXPECT_EQ(mgr.GetImage("Later"), found);
  EXPECT_TRUE(missing->IsEmpty()) << "the empty image handed out before stays as it was";
  mgr.RemoveImages();
  // The test begins with this name unknown, so it is taken out again for a repeated run in the
  // same process.
  MCBitmapResources::Unregister("Later");
}

// A picture's dense forms (right size only) are recoloured like it, and a
// copy of the picture, made before any of them was asked for, has them too.
TEST(ImageCache, DenseFormsAreRecolouredAndKeptByCopies) {
  MCImageMgr& mgr = MCImageMgr::GetImageMgr();
  mgr.RemoveImages();
  MCPalette::SetSharedPalette(GreyPalette());
  std::vector<BYTE> unit = Dib(2, 2, 8, [](int, int) { return 1u; });
  std::vector<BYTE> twice = Dib(4, 4, 8, [](int, int) { return 1u; });
  // A 2 x 2 picture at 1.5 needs a form of 3 x 3. This one is 2 x 2, so it must be passed over.
  std::vector<BYTE> wrong = Dib(2, 2, 8, [](int, int) { return 1u; });
  MCBitmapResources::Register("Dense", unit.data(), unit.size());
  MCBitmapResources::Register("Dense@2x", twice.data(), twice.size());
  MCBitmapResources::Register("Dense@1.5x", wrong.data(), wrong.size());
  MCBitmap* picture = mgr.AddImage("Dense", PALETTEINDEX(1), 0xFFFFFFFF, 0xFFFFFFFF);
  ASSERT_NE(picture, nullptr);
  // Copied before GetDense is first called, so the copy cannot simply take over forms that were
  // already found. It must be able to reach and recolour them by itself.
  const MCBitmap copy(*picture);
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  for (const MCBitmap* b : {(const MCBitmap*)picture, &copy}) {
    SCOPED_TRACE(b == picture ? "the cached picture" : "its copy");
    EXPECT_EQ(b->GetDense(1.5), nullptr) << "a form of the wrong size is left out";
    const MCBitmap* dense = b->GetDense(2.0);
    ASSERT_NE(dense, nullptr);
    EXPECT_EQ(dense->GetDimensions(), CSize(4, 4));
    const RGBQUAD c = dense->GetColorTable()[1];
    EXPECT_EQ(RGB(c.rgbRed, c.rgbGreen, c.rgbBlue), face);
  }
  mgr.RemoveImages();
  for (const char* name : {"Dense", "Dense@2x", "Dense@1.5x"}) MCBitmapResources::Unregister(name);
  MCPalette::SetSharedPalette(nullptr);
}

TEST(ImageCache, BufferOnlyGrows) {
  MCImageMgr& mgr = MCImageMgr::GetImageMgr();
  // The buffer is shared with the controls: make it compatible with colour.
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  BITMAPINFO info{};
  info.bmiHeader = BITMAPINFOHEADER{40, 1, 1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  CBitmap colour;
  colour.Attach(::CreateDIBSection(dc.m_hDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  // Selected before the buffer is requested, because the buffer takes its format from the bitmap
  // in the context. A new memory context holds a monochrome one.
  CBitmap* old = dc.SelectObject(&colour);
  CBitmap* first = mgr.GetImageBuffer(CSize(100, 20), &dc);
  ASSERT_NE(first, nullptr);
  mgr.GetImageBuffer(CSize(50, 40), &dc);
  // Width and height grow separately: 100 x 20 followed by 50 x 40 gives 100 x 40. The later
  // request for 10 x 10 gets that same large bitmap.
  EXPECT_EQ(mgr.GetImageBufferSize(), CSize(100, 40));
  BITMAP bm;
  mgr.GetImageBuffer(CSize(10, 10), &dc)->GetBitmap(&bm);
  EXPECT_EQ(bm.bmWidth, 100);
  EXPECT_EQ(bm.bmHeight, 40);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  // The bitmap is destroyed before dc, and GDI does not delete a bitmap that is still selected
  // into a context.
  dc.SelectObject(old);
}

TEST(Bitmap, DrawStretchesWithoutSectionAndCopiesWithOne) {
  uitest::StartUi();  // for the folder of the saved picture
  // A 4x4 picture: red left half, blue right half, a white top row.
  std::vector<BYTE> dib = Dib(4, 4, 24, [](int x, int y) {
    return y == 0 ? (unsigned)RGB(255, 255, 255) : x < 2 ? (unsigned)RGB(255, 0, 0) : (unsigned)RGB(0, 0, 255);
  });
  MCBitmapResources::Register("Flag", dib.data(), dib.size());
  MCBitmap b;
  ASSERT_TRUE(b.Create("Flag"));
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  // A colour target (a memory context's own compatible bitmap is monochrome).
  BITMAPINFO info{};
  info.bmiHeader = BITMAPINFOHEADER{40, 40, 20, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  CBitmap target;
  target.Attach(::CreateDIBSection(dc.m_hDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  CBitmap* old = dc.SelectObject(&target);
  dc.FillSolidRect(0, 0, 40, 20, RGB(0, 255, 0));
  // Column 37 lies to the right of both destinations, which end at 16 and 36, so any change there
  // is drawing outside the rectangle.
  const COLORREF background = dc.GetPixel(37, 1);
  CRect dest(0, 0, 16, 16), src(0, 0, 4, 4);
  // Without a section the 4 x 4 source is stretched by four. Target rows 0 to 3 show the white
  // row, and target (12, 10) comes from source (3, 2), which is blue.
  ASSERT_EQ(b.Draw(&dc, dest, src), 1);
  EXPECT_EQ(dc.GetPixel(1, 1), RGB(255, 255, 255)) << "the top row, four times as tall";
  EXPECT_EQ(dc.GetPixel(1, 3), RGB(255, 255, 255));
  EXPECT_EQ(dc.GetPixel(3, 10), RGB(255, 0, 0));
  EXPECT_EQ(dc.GetPixel(12, 10), RGB(0, 0, 255));
  ASSERT_NE(b.CreateSection(&dc), nullptr);
  // A section is made once; further calls return the one already there.
  EXPECT_EQ(b.CreateSection(&dc), b.CreateSection(&dc));
  CRect dest2(20, 0, 36, 16);
  // The destination is again 16 x 16, but with a section the pixels are copied unscaled. Row 1 is
  // already red, where stretching would still show white, and source column 3 lands on x = 23.
  ASSERT_EQ(b.Draw(&dc, dest2, src), 1);
  EXPECT_EQ(dc.GetPixel(20, 0), RGB(255, 255, 255));
  EXPECT_EQ(dc.GetPixel(20, 1), RGB(255, 0, 0)) << "copied one to one";
  EXPECT_EQ(dc.GetPixel(23, 1), RGB(0, 0, 255));
  EXPECT_EQ(dc.GetPixel(20, 3), RGB(255, 0, 0));
  EXPECT_EQ(dc.GetPixel(37, 1), background) << "nothing past the destination";
  // Saved enlarged for looking at by eye; no check depends on it.
  if (QImage* image = PfDCImage(dc.m_hDC)) image->scaled(400, 200).save(uitest::Artifact("bitmap_draw.png").c_str());
  dc.SelectObject(old);
}

TEST(Palette, TrueColourDisplayIsNotNormalized) {
  MCPalette p(nullptr);
  MCBitmap b;
  b.Create(CSize(2, 2), 4);
  // A 4-bit bitmap brings 16 colours into the palette, which started out with no bitmap.
  ASSERT_TRUE(p.Create(&b));
  EXPECT_EQ(p.GetNumColors(), 16);
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  // On a true-colour display there are no system palette entries to fit in, so Normalize reports 0
  // and the count stays 16.
  EXPECT_EQ(p.Normalize(&dc), 0);
  EXPECT_EQ(p.GetNumColors(), 16);
  MCBitmap deep;
  deep.Create(CSize(2, 2), 24);
  EXPECT_EQ(p.Create(&deep), 0) << "no colours, no palette";
}

}  // namespace
