// The workspace background and the splash window: pictures by pixels, the
// settings that choose them, modules that cannot give one, showing and
// dismissing the splash and the About box.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <fstream>
#include <set>
#include <string>

#include "app/AppPictures.h"
#include "app/CClientWnd.h"
#include "app/CSplashWnd.h"
#include "interface/registry/MCUtilities.h"
#include "kernwood/states/Preferences.h"
#include "platform/graphics_qt.h"
#include "platform/profile.h"
#include "platform/ui_qt.h"
#include "ui_support.h"

namespace {

using uitest::StartUi;

using uitest::ArtifactDir;

bool Is(QRgb p, COLORREF c) { return qRed(p) == GetRValue(c) && qGreen(p) == GetGValue(c) && qBlue(p) == GetBValue(c); }

const char kSection[] = "Settings\\Background";

// A top-level window holding a plain child that stands for the MDI client.
class Host : public CWnd {
 public:
  Host() {
    CreateEx(0, AfxRegisterWndClass(0), "Main", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 400, 300, nullptr, 0);
    client = ::CreateWindowEx(0, AfxRegisterWndClass(0, nullptr, (HBRUSH)(COLOR_APPWORKSPACE + 1)), "",
                              WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, m_hWnd, (HMENU)1, nullptr, nullptr);
  }
  ~Host() override { DestroyWindow(); }
  HWND client = nullptr;
};

class Workspace : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartUi(); }
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    setenv("PF_PROFILE_DIR", (dir.path() + "/profile").toUtf8().constData(), 1);
    PfProfileTestReset();
    MCSetResourceRoot(dir.path().toUtf8().constData());
    ASSERT_TRUE(ws.SubclassWindow(host.client));
  }
  void TearDown() override {
    ws.UnsubclassWindow();
    MCSetResourceRoot(nullptr);
    PfProfileTestReset();
    unsetenv("PF_PROFILE_DIR");
  }
  QImage Shot(const char* name) {
    ws.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    QImage shot = PfGrabWindow(ws.m_hWnd);
    if (name) shot.save(QString::fromStdString(ArtifactDir() + "/" + name));
    return shot;
  }
  bool Plain(const QImage& shot) {
    COLORREF c = ::GetSysColor(COLOR_APPWORKSPACE);
    return Is(shot.pixel(5, 5), c) && Is(shot.pixel(250, 150), c);
  }
  // A picture file in a module folder below the resource root.
  void Picture(const char* module, int id, const QImage& image) {
    QDir(dir.path()).mkpath(module);
    ASSERT_TRUE(image.convertToFormat(QImage::Format_RGB888)
                    .save(dir.path() + "/" + module + "/" + QString::number(id) + ".bmp", "BMP"));
  }
  QTemporaryDir dir;
  Host host;
  CClientWnd ws;
};

TEST_F(Workspace, DefaultPictureIsTiledOnTheFirstErase) {
  QImage shot = Shot("workspace-default.png");
  ASSERT_NE(ws.GetPicture(), nullptr);
  EXPECT_EQ(ws.GetImageId(), kDefaultWallpaperId);
  EXPECT_FALSE(Plain(shot));
  // Tiled: the same pixel one tile further right and down.
  for (QPoint p : {QPoint(3, 3), QPoint(30, 50), QPoint(35, 25)}) {
    EXPECT_EQ(shot.pixel(p), shot.pixel(p + QPoint(kWallpaperTile, 0)));
    EXPECT_EQ(shot.pixel(p), shot.pixel(p + QPoint(kWallpaperTile, kWallpaperTile)));
  }
}

TEST_F(Workspace, SettingsThatGiveNoPictureLeaveTheSystemColour) {
  // Each case: no picture, no message box, and no crash.
  struct Case {
    int image;
    const char* module;
  } cases[] = {{-1, "Wallpaper.DLL"},       {24576, "Missing.DLL"},
               {24576, "../Wallpaper.DLL"}, {24576, "/usr/lib/Wallpaper.DLL"},
               {5, "Wallpaper.DLL"},        {77, "Broken.DLL"}};
  QDir(dir.path()).mkpath("Broken");
  std::ofstream(dir.path().toStdString() + "/Broken/77.bmp") << "BM not really a bitmap";
  for (const Case& c : cases) {
    SaveIntPreference(kSection, "Image", c.image);
    SaveStringPreference(kSection, "Module", c.module);
    ws.LoadBackground();
    EXPECT_EQ(ws.GetPicture(), nullptr) << c.module << " " << c.image;
    EXPECT_TRUE(Plain(Shot(nullptr))) << c.module << " " << c.image;
  }
  EXPECT_EQ(AfxGetResourceHandle(), AfxGetInstanceHandle());
}

TEST_F(Workspace, ModulePicturesReloadAtOnceLargeOnesDrawnOnce) {
  QImage big(500, 400, QImage::Format_RGB32);
  big.fill(QColor(200, 40, 40));
  for (int x = 0; x < 500; ++x) big.setPixel(x, 10, qRgb(10, 200, 10));
  Picture("Pics", 77, big);
  QImage small(40, 30, QImage::Format_RGB32);
  small.fill(QColor(20, 20, 220));
  small.setPixel(0, 0, qRgb(250, 250, 0));
  Picture("Pics", 78, small);

  SaveStringPreference(kSection, "Module", "pics.dll");  // found without regard to case
  SaveIntPreference(kSection, "Image", 77);
  ws.LoadBackground();  // as on a change of the preferences
  QImage shot = PfGrabWindow(ws.m_hWnd);
  shot.save(QString::fromStdString(ArtifactDir() + "/workspace-large.png"));
  EXPECT_TRUE(Is(shot.pixel(5, 5), RGB(200, 40, 40)));
  EXPECT_TRUE(Is(shot.pixel(299, 10), RGB(10, 200, 10)));
  EXPECT_TRUE(Is(shot.pixel(150, 199), RGB(200, 40, 40)));

  SaveIntPreference(kSection, "Image", 78);
  ws.LoadBackground();
  shot = PfGrabWindow(ws.m_hWnd);
  shot.save(QString::fromStdString(ArtifactDir() + "/workspace-small.png"));
  for (int ty = 0; ty < 200; ty += 30)
    for (int tx = 0; tx < 300; tx += 40) EXPECT_TRUE(Is(shot.pixel(tx, ty), RGB(250, 250, 0))) << tx << "," << ty;
  EXPECT_TRUE(Is(shot.pixel(10, 10), RGB(20, 20, 220)));
  // The normal resource module is back.
  EXPECT_TRUE(MCGetResourceFolder(AfxGetResourceHandle()).IsEmpty());
}

class Splash : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartUi(); }
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    setenv("PF_PROFILE_DIR", dir.path().toUtf8().constData(), 1);
    PfProfileTestReset();
  }
  void TearDown() override {
    splash.DestroySplash();
    PfProfileTestReset();
    unsetenv("PF_PROFILE_DIR");
  }
  QTemporaryDir dir;
  CSplashWnd splash;
};

int TextPixels(const QImage& shot) {
  int n = 0;
  for (int y = CSplashWnd::s_rectStatus.top; y < CSplashWnd::s_rectStatus.bottom; ++y)
    for (int x = CSplashWnd::s_rectStatus.left; x < CSplashWnd::s_rectStatus.right; ++x) {
      QRgb p = shot.pixel(x, y);
      n += qBlue(p) > 200 && qGreen(p) > 200 && qRed(p) < 90;
    }
  return n;
}

TEST_F(Splash, ShownWithStatusAndDismissedByAClickOrAKey) {
  splash.ShowSplash();
  ASSERT_NE(splash.m_hWnd, nullptr);
  EXPECT_TRUE(splash.IsWindowVisible());
  EXPECT_TRUE(splash.GetExStyle() & WS_EX_TOPMOST);
  CRect r;
  splash.GetClientRect(&r);
  EXPECT_EQ(r.Size(), CSize(kSplashWidth, kSplashHeight));
  QImage bare = PfGrabWindow(splash.m_hWnd);
  EXPECT_EQ(TextPixels(bare), 0);
  splash.SetStatusMessage(IDS_SPLASH_PLUGINS);
  EXPECT_STREQ(splash.GetStatusText().c_str(), "Loading Plugins...");
  QImage shot = PfGrabWindow(splash.m_hWnd);
  shot.save(QString::fromStdString(ArtifactDir() + "/splash.png"));
  EXPECT_GT(TextPixels(shot), 30);
  // The picture itself, away from the status line, is what bitmap 200 holds.
  EXPECT_EQ(shot.pixel(20, 20), bare.pixel(20, 20));

  splash.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 100));
  EXPECT_FALSE(splash.IsWindowVisible());
  EXPECT_TRUE(splash.GetStatusText().IsEmpty());

  splash.ShowSplash();
  EXPECT_TRUE(splash.IsWindowVisible());
  MSG key{splash.m_hWnd, WM_SYSKEYDOWN, 'X', 0, 0, {0, 0}};
  EXPECT_TRUE(splash.PreTranslateMessage(&key));
  EXPECT_FALSE(splash.IsWindowVisible());
  // Other messages pass.
  MSG move{splash.m_hWnd, WM_MOUSEMOVE, 0, 0, 0, {0, 0}};
  EXPECT_FALSE(splash.PreTranslateMessage(&move));
}

TEST_F(Splash, AboutBoxScrollsTheCreditsUntilClicked) {
  splash.SetStatusMessage(IDS_SPLASH_WAIT);  // before the window: kept only
  splash.ShowAbout(IDS_SPLASH_CREDITS);
  MCMarquee& m = splash.GetMarquee();
  ASSERT_NE(m.m_hWnd, nullptr);
  EXPECT_TRUE(m.IsWindowVisible());
  EXPECT_TRUE(m.IsStarted());
  EXPECT_EQ(m.GetScrollDelta(), 2);
  EXPECT_EQ(m.GetText().Find("Corvale"), 0);
  CRect mr;
  m.GetWindowRect(&mr);
  splash.ScreenToClient(&mr);
  EXPECT_EQ(mr, CSplashWnd::s_rectStatus);
  // The test scrolls by itself: the timer is slowed while the picture is
  // taken, so the grab shows exactly these steps and does not chase the
  // timer's paints (slow under a sanitizer).
  m.StartScrolling(60000);
  for (int i = 0; i < 40; ++i) m.OnScrollMarquee();
  m.Invalidate();
  QImage shot = PfGrabWindow(splash.m_hWnd);
  m.StartScrolling(3);  // running again, as the About box runs it
  shot.save(QString::fromStdString(ArtifactDir() + "/splash-about.png"));
  EXPECT_GT(TextPixels(shot), 10);
  // The credits run over the picture's own strip: at the marquee's left end,
  // where no text is yet, the band looks as it does beside the marquee.
  EXPECT_EQ(shot.pixel(12, 438), shot.pixel(5, 438));
  // A click on the credits closes it; the status line is empty then.
  MSG click{m.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, 0, 0, {0, 0}};
  EXPECT_TRUE(splash.PreTranslateMessage(&click));
  EXPECT_FALSE(splash.IsWindowVisible());
  EXPECT_FALSE(m.IsStarted());
  EXPECT_FALSE(m.IsWindowVisible());
  EXPECT_TRUE(splash.GetStatusText().IsEmpty());
}

}  // namespace

// The wallpapers the build draws beside the program: each chosen one covers
// the workspace in tiles of its own, and "<None>" gives the system's colour.
TEST(BuiltWallpapers, EachCoversTheWorkspaceInTiles) {
  StartUi();
  const std::string root = QCoreApplication::applicationDirPath().toStdString();
  ASSERT_TRUE(QFile::exists(QString::fromStdString(root + "/Wallpaper/Strings.txt"))) << "made by the build";
  QTemporaryDir dir;
  setenv("PF_PROFILE_DIR", (dir.path() + "/profile").toUtf8().constData(), 1);
  PfProfileTestReset();
  MCSetResourceRoot(root.c_str());
  Host host;
  CClientWnd ws;
  ASSERT_TRUE(ws.SubclassWindow(host.client));
  SaveStringPreference(kSection, "Module", "Wallpaper.DLL");
  std::set<QRgb> seen;
  for (int id = 0x6000; id <= 0x6003; ++id) {
    SaveIntPreference(kSection, "Image", id);
    ws.LoadBackground();
    ASSERT_NE(ws.GetPicture(), nullptr) << id;
    EXPECT_EQ(ws.GetPicture()->GetDimensions(), CSize(kWallpaperTile, kWallpaperTile)) << id;
    ws.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    const QImage shot = PfGrabWindow(ws.m_hWnd);
    shot.save(QString::fromStdString(ArtifactDir() + "/workspace-wallpaper-" + std::to_string(id) + ".png"));
    std::set<QRgb> colours;
    for (int y = 0; y < kWallpaperTile; y += 5)
      for (int x = 0; x < kWallpaperTile; x += 5) {
        colours.insert(shot.pixel(x, y));
        EXPECT_EQ(shot.pixel(x, y), shot.pixel(x + kWallpaperTile, y)) << id;
        EXPECT_EQ(shot.pixel(x, y), shot.pixel(x + kWallpaperTile, y + kWallpaperTile)) << id;
      }
    EXPECT_GT(colours.size(), 1u) << id << ": a picture, not a plain colour";
    seen.insert(shot.pixel(kWallpaperTile / 2, kWallpaperTile / 2 + 3));
  }
  EXPECT_EQ(seen.size(), 4u) << "four different pictures";
  SaveIntPreference(kSection, "Image", -1);
  ws.LoadBackground();
  EXPECT_EQ(ws.GetPicture(), nullptr);
  ws.UnsubclassWindow();
  MCSetResourceRoot(nullptr);
  PfProfileTestReset();
  unsetenv("PF_PROFILE_DIR");
}
