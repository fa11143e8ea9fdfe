// Device contexts: mapping modes, conversions, saved states, object selection.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "canvas.h"
#include "platform/mapping.h"

namespace {

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);
const COLORREF kRed = RGB(255, 0, 0);

// A known logical rectangle, filled with FillRect, lands on known device pixels.
struct MapCase {
  const char* name;
  int mode;
  SIZE wExt, vExt;  // for the scalable modes
  POINT wOrg, vOrg;
  RECT logical;
  QRect device;  // pixels expected to be filled
};

TEST(Mapping, KnownRectangleLandsOnKnownPixelsInEachMode) {
  const MapCase cases[] = {
      {"text", MM_TEXT, {}, {}, {0, 0}, {0, 0}, {10, 20, 30, 25}, QRect(10, 20, 20, 5)},
      {"text with origins", MM_TEXT, {}, {}, {5, 5}, {20, 30}, {10, 20, 30, 25}, QRect(25, 45, 20, 5)},
      // 96 dpi: one inch is 96 pixels; y grows upward from the viewport origin.
      {"twips", MM_TWIPS, {}, {}, {0, 0}, {0, 100}, {0, 0, 1440, -720}, QRect(0, 100, 96, 48)},
      {"lometric", MM_LOMETRIC, {}, {}, {0, 0}, {0, 100}, {0, 0, 254, -127}, QRect(0, 100, 96, 48)},
      {"himetric", MM_HIMETRIC, {}, {}, {0, 0}, {0, 100}, {0, 0, 2540, -1270}, QRect(0, 100, 96, 48)},
      {"loenglish", MM_LOENGLISH, {}, {}, {0, 0}, {0, 100}, {0, 0, 100, -50}, QRect(0, 100, 96, 48)},
      {"hienglish", MM_HIENGLISH, {}, {}, {0, 0}, {0, 100}, {0, 0, 1000, -500}, QRect(0, 100, 96, 48)},
      // The notation view's mapping: 1440 units to e pixels, y upward.
      {"anisotropic y up",
       MM_ANISOTROPIC,
       {1440, 1440},
       {48, -48},
       {0, 0},
       {10, 150},
       {0, 0, 1440, -1440},
       QRect(10, 150, 48, 48)},
      {"anisotropic stretched",
       MM_ANISOTROPIC,
       {100, 100},
       {200, 50},
       {0, 0},
       {0, 0},
       {10, 20, 30, 60},
       QRect(20, 10, 40, 20)},
      // Isotropic keeps both scales equal: the smaller (50/100) wins.
      {"isotropic", MM_ISOTROPIC, {100, 100}, {200, 50}, {0, 0}, {0, 0}, {10, 20, 30, 60}, QRect(5, 10, 10, 20)},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas cv(200, 200);
    SetMapMode(cv.dc, c.mode);
    if (c.mode == MM_ANISOTROPIC || c.mode == MM_ISOTROPIC) {
      SetWindowExtEx(cv.dc, c.wExt.cx, c.wExt.cy, nullptr);
      SetViewportExtEx(cv.dc, c.vExt.cx, c.vExt.cy, nullptr);
    }
    SetWindowOrgEx(cv.dc, c.wOrg.x, c.wOrg.y, nullptr);
    SetViewportOrgEx(cv.dc, c.vOrg.x, c.vOrg.y, nullptr);
    HBRUSH red = CreateSolidBrush(kRed);
    FillRect(cv.dc, &c.logical, red);
    DeleteObject(red);
    EXPECT_EQ(cv.Ink(), c.device);
    EXPECT_EQ(cv.Count(kRed), c.device.width() * c.device.height());
  }
}

TEST(Mapping, ConversionsRoundToNearestLikeMulDiv) {
  Canvas cv(10, 10);
  SetMapMode(cv.dc, MM_ANISOTROPIC);
  SetWindowExtEx(cv.dc, 1440, 1440, nullptr);
  SetViewportExtEx(cv.dc, 37, -37, nullptr);
  SetViewportOrgEx(cv.dc, 5, 500, nullptr);
  POINT pts[] = {{0, 0}, {20, 20}, {19, -19}, {1440, -1440}, {-59, 59}, {58, 0}};
  LPtoDP(cv.dc, pts, 6);
  for (int i = 0; i < 6; ++i) SCOPED_TRACE(i);
  // x: 20*37/1440 = 0.514 -> 1; 19*37/1440 = 0.488 -> 0; -59*37/1440 = -1.516 -> -2.
  EXPECT_EQ(pts[0].x, 5);
  EXPECT_EQ(pts[0].y, 500);
  EXPECT_EQ(pts[1].x, 6);
  EXPECT_EQ(pts[1].y, 499);
  EXPECT_EQ(pts[2].x, 5);
  EXPECT_EQ(pts[2].y, 500);
  EXPECT_EQ(pts[3].x, 42);
  EXPECT_EQ(pts[3].y, 537);
  EXPECT_EQ(pts[4].x, 3);
  EXPECT_EQ(pts[4].y, 498);
  EXPECT_EQ(pts[5].x, 6);  // 1.4986 -> 1
  // Back: each device pixel is 38.9 units; the round trip snaps to a grid.
  POINT back[] = {{6, 499}, {42, 537}};
  DPtoLP(cv.dc, back, 2);
  EXPECT_EQ(back[0].x, 39);
  EXPECT_EQ(back[0].y, 39);
  EXPECT_EQ(back[1].x, 1440);
  EXPECT_EQ(back[1].y, -1440);
  // Sizes through the class use the extents only, as magnitudes.
  CDC* cdc = CDC::FromHandle(cv.dc);
  CSize s(1440, 720);
  cdc->LPtoDP(&s);
  EXPECT_EQ(s, CSize(37, 19));
  cdc->DPtoLP(&s);
  EXPECT_EQ(s, CSize(1440, 739));
  PfDeleteTempGdiMaps();
}

// Halves round away from zero whichever extent carries the sign, and a
// point beyond the 32-bit range stops at its edge.
TEST(Mapping, HalvesRoundAwayFromZeroAndFarPointsClamp) {
  struct Case {
    SIZE window, viewport;
    POINT in, out;
  };
  const Case cases[] = {
      {{2, -2}, {1, 1}, {1, 1}, {1, -1}},
      {{2, -2}, {1, 1}, {-1, -1}, {-1, 1}},
      {{2, -2}, {1, 1}, {3, -3}, {2, 2}},
      {{-2, 2}, {-1, -1}, {-3, 2}, {-2, -1}},
      {{3, -3}, {1, 1}, {2, 1}, {1, 0}},
      {{3, -3}, {1, 1}, {-2, -2}, {-1, 1}},
      {{1, 1}, {1000, -1000}, {INT_MAX / 2, INT_MAX / 2}, {INT_MAX, INT_MIN}},
      {{1, 1}, {-1000, 1000}, {INT_MAX / 2, INT_MIN / 2}, {INT_MIN, INT_MIN}},
  };
  Canvas cv(10, 10);
  SetMapMode(cv.dc, MM_ANISOTROPIC);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.window.cx << "/" << c.viewport.cx << " at " << c.in.x << "," << c.in.y);
    SetWindowExtEx(cv.dc, c.window.cx, c.window.cy, nullptr);
    SetViewportExtEx(cv.dc, c.viewport.cx, c.viewport.cy, nullptr);
    POINT p = c.in;
    LPtoDP(cv.dc, &p, 1);
    EXPECT_EQ(p.x, c.out.x);
    EXPECT_EQ(p.y, c.out.y);
  }
  // Back the other way: a third goes to zero, two thirds away from it.
  SetWindowExtEx(cv.dc, 1, -1, nullptr);
  SetViewportExtEx(cv.dc, 3, 3, nullptr);
  POINT back[] = {{1, 2}, {-1, -2}, {5, -4}};
  DPtoLP(cv.dc, back, 3);
  EXPECT_EQ(back[0].x, 0);
  EXPECT_EQ(back[0].y, -1);
  EXPECT_EQ(back[1].x, 0);
  EXPECT_EQ(back[1].y, 1);
  EXPECT_EQ(back[2].x, 2);
  EXPECT_EQ(back[2].y, 1);
}

// A snap to the device is the two conversions in turn, in every mode and
// out to the clamped edges; a handle that names no context changes nothing.
TEST(Mapping, ASnapToTheDeviceIsTheTwoConversionsInTurn) {
  struct Case {
    int mode;
    SIZE window, viewport;
    POINT wOrg, vOrg;
  };
  const Case cases[] = {
      {MM_TEXT, {1, 1}, {1, 1}, {5, -7}, {20, 30}},
      {MM_ANISOTROPIC, {1440, 1440}, {37, -37}, {0, 0}, {5, 500}},
      {MM_ANISOTROPIC, {1440, 1440}, {96, -96}, {-300, 40}, {-12, 7}},
      {MM_ANISOTROPIC, {-2, 2}, {-1, -1}, {3, 3}, {0, 0}},
      {MM_ANISOTROPIC, {1, 1}, {1000, -1000}, {0, 0}, {0, 0}},
  };
  const POINT in[] = {{0, 0}, {20, 20}, {19, -19}, {-59, 59}, {1507, -604}, {INT_MAX / 2, INT_MIN / 2}, {-3, 2}};
  const int n = (int)(sizeof in / sizeof in[0]);
  Canvas cv(10, 10);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.window.cx << "/" << c.viewport.cx);
    SetMapMode(cv.dc, c.mode);
    if (c.mode != MM_TEXT) {
      SetWindowExtEx(cv.dc, c.window.cx, c.window.cy, nullptr);
      SetViewportExtEx(cv.dc, c.viewport.cx, c.viewport.cy, nullptr);
    }
    SetWindowOrgEx(cv.dc, c.wOrg.x, c.wOrg.y, nullptr);
    SetViewportOrgEx(cv.dc, c.vOrg.x, c.vOrg.y, nullptr);
    POINT twice[n], snapped[n];
    std::memcpy(twice, in, sizeof in);
    std::memcpy(snapped, in, sizeof in);
    LPtoDP(cv.dc, twice, n);
    DPtoLP(cv.dc, twice, n);
    EXPECT_TRUE(PfSnapToDevice(cv.dc, snapped, n));
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(twice[i].x, snapped[i].x) << i;
      EXPECT_EQ(twice[i].y, snapped[i].y) << i;
    }
  }
  POINT p{1507, -604};
  EXPECT_FALSE(PfSnapToDevice(nullptr, &p, 1));
  EXPECT_EQ(1507, p.x);
  EXPECT_EQ(-604, p.y);
}

TEST(Mapping, ExtentsChangeOnlyInScalableModesAndFixedModesSetTheirOwn) {
  Canvas cv(10, 10);
  SIZE w, v;
  SetMapMode(cv.dc, MM_TWIPS);
  GetWindowExtEx(cv.dc, &w);
  GetViewportExtEx(cv.dc, &v);
  EXPECT_EQ(w.cx, 1440);
  EXPECT_EQ(v.cy, -96);
  EXPECT_TRUE(SetWindowExtEx(cv.dc, 5, 5, nullptr));  // ignored
  GetWindowExtEx(cv.dc, &w);
  EXPECT_EQ(w.cx, 1440);
  // Anisotropic keeps the extents it inherits until told otherwise.
  SetMapMode(cv.dc, MM_ANISOTROPIC);
  GetWindowExtEx(cv.dc, &w);
  EXPECT_EQ(w.cx, 1440);
  EXPECT_FALSE(SetViewportExtEx(cv.dc, 0, 10, nullptr));
  EXPECT_EQ(GetMapMode(cv.dc), MM_ANISOTROPIC);
  EXPECT_EQ(SetMapMode(cv.dc, 99), 0);
}

TEST(Dc, SaveAndRestoreBringBackModesObjectsAndClip) {
  Canvas cv(50, 50);
  HPEN pen = CreatePen(PS_SOLID, 1, kRed);
  HBRUSH brush = CreateSolidBrush(kRed);
  HGDIOBJ firstPen = GetCurrentObject(cv.dc, OBJ_PEN);
  int level1 = SaveDC(cv.dc);
  EXPECT_EQ(level1, 1);
  SetMapMode(cv.dc, MM_TWIPS);
  SetViewportOrgEx(cv.dc, 3, 4, nullptr);
  SelectObject(cv.dc, pen);
  SetTextColor(cv.dc, kRed);
  SetBkMode(cv.dc, TRANSPARENT);
  SetROP2(cv.dc, R2_XORPEN);
  SetTextAlign(cv.dc, TA_BASELINE | TA_CENTER);
  IntersectClipRect(cv.dc, 0, 0, 10, -10);
  int level2 = SaveDC(cv.dc);
  EXPECT_EQ(level2, 2);
  SelectObject(cv.dc, brush);
  SetMapMode(cv.dc, MM_TEXT);
  EXPECT_TRUE(RestoreDC(cv.dc, -1));
  EXPECT_EQ(GetMapMode(cv.dc), MM_TWIPS);
  EXPECT_EQ(GetCurrentObject(cv.dc, OBJ_PEN), (HGDIOBJ)pen);
  EXPECT_NE(GetCurrentObject(cv.dc, OBJ_BRUSH), (HGDIOBJ)brush);
  HRGN probe = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetClipRgn(cv.dc, probe), 1);
  EXPECT_TRUE(RestoreDC(cv.dc, level1));
  EXPECT_EQ(GetMapMode(cv.dc), MM_TEXT);
  EXPECT_EQ(GetCurrentObject(cv.dc, OBJ_PEN), firstPen);
  EXPECT_EQ(GetTextColor(cv.dc), kBlack);
  EXPECT_EQ(GetBkMode(cv.dc), OPAQUE);
  EXPECT_EQ(GetROP2(cv.dc), R2_COPYPEN);
  EXPECT_EQ(GetTextAlign(cv.dc), 0u);
  EXPECT_EQ(GetClipRgn(cv.dc, probe), 0);
  POINT org;
  GetViewportOrgEx(cv.dc, &org);
  EXPECT_EQ(org.x, 0);
  EXPECT_FALSE(RestoreDC(cv.dc, 1));  // nothing saved any more
  DeleteObject(probe);
  // The objects were released by the restore and can be deleted now.
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_EQ(GetObjectType(pen), 0u);
}

TEST(Dc, SelectObjectReturnsThePreviousObjectExactly) {
  Canvas cv(10, 10);
  HPEN a = CreatePen(PS_SOLID, 1, kRed), b = CreatePen(PS_DOT, 1, kBlack);
  HGDIOBJ stock = SelectObject(cv.dc, a);
  EXPECT_EQ(stock, GetStockObject(BLACK_PEN));
  EXPECT_EQ(SelectObject(cv.dc, b), (HGDIOBJ)a);
  EXPECT_EQ(SelectObject(cv.dc, stock), (HGDIOBJ)b);
  // Fonts, and the class wrappers, hand back the same objects.
  CFont f1, f2;
  LOGFONT lf{};
  lf.lfHeight = -12;
  std::strcpy(lf.lfFaceName, "Arial");
  f1.CreateFontIndirect(&lf);
  f2.CreateFontIndirect(&lf);
  CDC dc;
  dc.Attach(cv.dc);
  CFont* old = dc.SelectObject(&f1);
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(dc.SelectObject(&f2), &f1);
  EXPECT_EQ(dc.SelectObject(old), &f2);
  EXPECT_EQ(dc.SelectStockObject(NULL_BRUSH), CGdiObject::FromHandle(GetStockObject(WHITE_BRUSH)));
  dc.Detach();
  PfDeleteTempGdiMaps();
  DeleteObject(a);
  DeleteObject(b);
}

TEST(Dc, StaleAndForeignHandlesFailWithoutHarm) {
  HPEN pen = CreatePen(PS_SOLID, 1, kRed);
  ASSERT_TRUE(DeleteObject(pen));
  Canvas cv(10, 10);
  EXPECT_EQ(SelectObject(cv.dc, pen), nullptr);
  EXPECT_FALSE(DeleteObject(pen));
  EXPECT_EQ(GetObjectType((HGDIOBJ)0x12345), 0u);
  EXPECT_FALSE(LineTo((HDC)pen, 1, 1));
  EXPECT_EQ(SelectObject(cv.dc, (HGDIOBJ)cv.dc), nullptr);
  // An object deleted while selected stays usable until it is deselected.
  HBRUSH brush = CreateSolidBrush(kRed);
  HGDIOBJ old = SelectObject(cv.dc, brush);
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_TRUE(Rectangle(cv.dc, 0, 0, 5, 5));
  EXPECT_EQ(cv.At(2, 2), kRed);
  EXPECT_EQ(SelectObject(cv.dc, old), (HGDIOBJ)brush);
  EXPECT_EQ(GetObjectType(brush), 0u);
  // A bitmap is selected into one memory DC at a time.
  HDC other = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SelectObject(other, cv.bitmap), nullptr);
  EXPECT_FALSE(DeleteObject(cv.bitmap));
  DeleteDC(other);
}

// One font selected into the DCs of several threads at once (as the view's
// worker and the interface thread do): every selection is counted, so the font
// is freed when deleted after the last one is released.
TEST(Dc, ASharedObjectSelectedOnSeveralThreadsIsFreedAfterTheLast) {
  LOGFONT lf{};
  lf.lfHeight = -12;
  std::strcpy(lf.lfFaceName, "Arial");
  HFONT font = CreateFontIndirect(&lf);
  ASSERT_TRUE(font);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([font] {
      HDC dc = CreateCompatibleDC(nullptr);
      for (int i = 0; i < 20000; ++i) SelectObject(dc, SelectObject(dc, font));
      DeleteDC(dc);
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_TRUE(DeleteObject(font));
  EXPECT_EQ(GetObjectType(font), 0u) << "a selection left counted";
}

TEST(Dc, DeviceCapsOfScreenAndMemoryDcs) {
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96);
  EXPECT_EQ(GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE, 0);
  EXPECT_EQ(GetDeviceCaps(screen, NUMCOLORS), -1);
  EXPECT_EQ(GetDeviceCaps(screen, HORZRES), GetSystemMetrics(SM_CXSCREEN));
  EXPECT_NE(GetDeviceCaps(screen, TEXTCAPS) & TC_CP_STROKE, 0);
  HDC mem = CreateCompatibleDC(screen);
  EXPECT_EQ(GetDeviceCaps(mem, BITSPIXEL), 1);  // the default bitmap is monochrome
  // Compatible with a fresh memory DC means monochrome, as on the platform.
  HBITMAP mono = CreateCompatibleBitmap(mem, 4, 4);
  HBITMAP color = CreateCompatibleBitmap(screen, 4, 4);
  BITMAP bm;
  GetObject(mono, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  GetObject(color, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  EXPECT_EQ(bm.bmWidth, 4);
  DeleteObject(mono);
  DeleteObject(color);
  DeleteDC(mem);
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
  EXPECT_EQ(GetDC((HWND)0x1234), nullptr);  // no window layer here
}

TEST(Dc, SurfaceDcDrawsAtItsOriginInsideItsSystemRegion) {
  QImage backing(100, 100, QImage::Format_RGB32);
  backing.fill(Qt::white);
  HDC dc = PfCreateSurfaceDC(&backing, QPoint(20, 10));
  QRegion visible(QRect(0, 0, 30, 30));
  PfSetDCSystemRegion(dc, &visible);
  RECT r{-5, -5, 50, 50};
  HBRUSH red = CreateSolidBrush(kRed);
  FillRect(dc, &r, red);
  DeleteObject(red);
  RECT box;
  EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
  EXPECT_EQ(CRect(box), CRect(0, 0, 30, 30));
  RECT bounds;
  GetBoundsRect(dc, &bounds, DCB_RESET);
  EXPECT_EQ(CRect(bounds), CRect(0, 0, 30, 30));  // what was drawn, clipped
  DeleteDC(dc);
  QRect ink;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x)
      if (backing.pixel(x, y) != qRgb(255, 255, 255)) ink |= QRect(x, y, 1, 1);
  EXPECT_EQ(ink, QRect(20, 10, 30, 30));
}

}  // namespace
