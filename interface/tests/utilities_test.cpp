// Registry access and the shared utilities: deleting a key tree (also when
// a key in it cannot be deleted), the resource module found by name under
// the program's folder only, path parts, menus by item text, progress
// notices, rectangle combination, frames drawn inverted, and the scrolling
// of a view while something is dragged over it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <QImage>
#include <QPainter>

#include "document_support.h"
#include "interface/controls/MCBitmap.h"
#include "interface/registry/MCPluginIds.h"
#include "interface/registry/MCRegistry.h"
#include "interface/registry/MCUtilities.h"
#include "kernwood/states/MCStateMgr.h"
#include "kernwood/states/SCBase.h"
#include "platform/clipboard.h"
#include "platform/path.h"
#include "platform/sysmetrics.h"
#include "ui_support.h"

using namespace doctest;

namespace {

class Utilities : public DocumentTest {};

// ---------------------------------------------------------------------------
// Registry.

BOOL KeyExists(const CString& full) {
  SECRegistry key;
  key.Connect(HKEY_CURRENT_USER);
  return key.Open(full, KEY_READ);
}

void MakeKey(const char* sub) {
  MCRegistry registry;
  ASSERT_EQ(registry.CreateAppKey(sub), 1) << sub;
  const DWORD one = 1;
  RegSetValueEx(registry.GetKey(), "Value", 0, REG_DWORD, (const BYTE*)&one, sizeof one);
}

// A registry whose keys of one name cannot be deleted, as a key held by
// another program would be.
class LockedRegistry : public MCRegistry {
 public:
  explicit LockedRegistry(const char* locked) : m_locked(locked) {}
  int removals = 0;

 protected:
  BOOL RemoveKey(LPCTSTR fullKey) override {
    const std::string key = fullKey;
    if (key.size() >= m_locked.size() && key.compare(key.size() - m_locked.size(), m_locked.size(), m_locked) == 0)
      return FALSE;
    ++removals;
    return MCRegistry::RemoveKey(fullKey);
  }

 private:
  std::string m_locked;
};

TEST_F(Utilities, KeyTreesAreDeletedAndAKeyThatStaysEndsTheDeletion) {
  MCRegistry registry;
  EXPECT_EQ(MCRegistry::GetFullKey("Settings"), MCRegistry::GetAppKey() + "\\Settings");
  EXPECT_EQ(MCRegistry::GetAppKey().Left(9), "Software\\");
  // A key that is not there counts as deleted.
  EXPECT_EQ(registry.DeleteAppKey("Nothing\\Here"), 1);

  MakeKey("Tree\\A\\B");
  MakeKey("Tree\\A\\C");
  MakeKey("Tree\\D");
  ASSERT_TRUE(KeyExists(MCRegistry::GetFullKey("Tree\\A\\C")));
  EXPECT_EQ(registry.DeleteAppKey("Tree"), 1);
  EXPECT_FALSE(KeyExists(MCRegistry::GetFullKey("Tree")));
  EXPECT_EQ(registry.OpenAppKey("Tree", FALSE), 0);
  EXPECT_EQ(registry.OpenAppKey("Tree", TRUE), 1);
  EXPECT_TRUE(KeyExists(MCRegistry::GetFullKey("Tree")));

  // A key below that cannot be deleted: the deletion ends and says so,
  // with what is below that key gone and that key kept.
  MakeKey("Held\\A\\Locked\\Deep");
  MakeKey("Held\\A\\Other");
  MakeKey("Held\\B");
  LockedRegistry locked("\\Locked");
  EXPECT_EQ(locked.DeleteAppKey("Held"), 0);
  EXPECT_FALSE(KeyExists(MCRegistry::GetFullKey("Held\\A\\Locked\\Deep")));
  EXPECT_TRUE(KeyExists(MCRegistry::GetFullKey("Held\\A\\Locked")));
  EXPECT_TRUE(KeyExists(MCRegistry::GetFullKey("Held")));
  EXPECT_EQ(locked.removals, 1);
  // Once the key can go, the same call deletes the rest.
  EXPECT_EQ(registry.DeleteAppKey("Held"), 1);
  EXPECT_FALSE(KeyExists(MCRegistry::GetFullKey("Held")));
}

// ---------------------------------------------------------------------------
// Resource module.

TEST_F(Utilities, ResourceModulesAreFoldersBelowTheProgramFoundByNameOnly) {
  const std::string root = Path("program");
  const std::string outside = Path("elsewhere");
  for (const std::string& folder :
       {root, root + "/Buttons", root + "/PlugIns", root + "/PlugIns/Grafton", outside, outside + "/Evil"})
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << folder;
  ASSERT_EQ(symlink((outside + "/Evil").c_str(), (root + "/Link").c_str()), 0);
  ASSERT_EQ(symlink("Buttons", (root + "/Inside").c_str()), 0);
  WriteFile(root + "/Wallpaper.so", Bytes(16, 0));
  MCSetResourceRoot(root.c_str());
  EXPECT_EQ(MCGetResourceRoot(), root.c_str());

  HINSTANCE normal = AfxGetResourceHandle();
  struct Case {
    const char* name;
    const char* folder;  // below the root; null: refused
  } cases[] = {
      {"Buttons.DLL", "Buttons"},
      {"buttons.dll", "Buttons"},
      {"Buttons", "Buttons"},
      {"PlugIns\\Grafton.DLL", "PlugIns/Grafton"},
      {"plugins/grafton.dll", "PlugIns/Grafton"},
      {"Inside", "Buttons"},  // a link that stays inside
      {"Missing.DLL", nullptr},
      {"Wallpaper.so", nullptr},  // a library file is no resource folder
      {"..\\elsewhere\\Evil", nullptr},
      {"PlugIns\\..\\..\\elsewhere\\Evil", nullptr},
      {"Link", nullptr},  // a link that points out
      {"/tmp", nullptr},
      {"\\tmp", nullptr},
      {"C:\\Windows", nullptr},
      {".", nullptr},
      {"PlugIns\\", nullptr},
      {"", nullptr},
      {nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const std::string label = c.name ? c.name : "(null)";
    HINSTANCE previous = SetResourceModule(c.name);
    HINSTANCE current = AfxGetResourceHandle();
    if (!c.folder) {
      EXPECT_EQ(previous, nullptr) << label;
      EXPECT_EQ(current, normal) << label;
      EXPECT_TRUE(MCGetResourceFolder(current).IsEmpty()) << label;
      continue;
    }
    EXPECT_EQ(previous, normal) << label;
    char real[PATH_MAX];
    ASSERT_NE(realpath((root + "/" + c.folder).c_str(), real), nullptr);
    EXPECT_EQ(MCGetResourceFolder(current), real) << label;
    ResetResourceModule();
    EXPECT_EQ(AfxGetResourceHandle(), normal) << label;
    EXPECT_TRUE(MCGetResourceFolder(current).IsEmpty()) << label;
  }
  // Bitmaps are looked up in the module's folder first, by id or by name.
  Bytes bmp = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0};
  bmp.resize(54, 0);
  bmp.resize(70, 0xFF);
  WriteFile(root + "/Buttons/21680.bmp", bmp);
  WriteFile(root + "/Buttons/MOVEUP0.bmp", bmp);
  EXPECT_EQ(MCBitmapResources::Find(MAKEINTRESOURCE(21680)), nullptr);
  SetResourceModule("Buttons.DLL");
  size_t size = 0;
  EXPECT_NE(MCBitmapResources::Find(MAKEINTRESOURCE(21680), &size), nullptr);
  EXPECT_EQ(size, 56u);
  EXPECT_NE(MCBitmapResources::Find("MOVEUP0"), nullptr);
  EXPECT_EQ(MCBitmapResources::Find("MOVEUP1"), nullptr);
  EXPECT_EQ(MCBitmapResources::Find("../Buttons/MOVEUP0"), nullptr);
  ResetResourceModule();
  EXPECT_EQ(MCBitmapResources::Find(MAKEINTRESOURCE(21680)), nullptr);

  // A second switch before the reset: the reset still goes back to the
  // handle of before the first.
  SetResourceModule("Buttons.DLL");
  HINSTANCE buttons = AfxGetResourceHandle();
  SetResourceModule("PlugIns\\Grafton.DLL");
  EXPECT_TRUE(MCGetResourceFolder(buttons).IsEmpty());
  ResetResourceModule();
  EXPECT_EQ(AfxGetResourceHandle(), normal);
  ResetResourceModule();
  EXPECT_EQ(AfxGetResourceHandle(), normal);
  MCSetResourceRoot(nullptr);
  EXPECT_EQ(MCGetResourceRoot(), PfProgramDir());
}

// ---------------------------------------------------------------------------
// Paths, menus, rectangles, icons.

TEST_F(Utilities, PathParts) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
    const char* title;
    const char* extension;
  } cases[] = {
      {"C:\\Music\\Song.qzm", "C:\\Music", "Song.qzm", "Song", "qzm"},
      {"/home/me/Song.v2.qzm", "/home/me", "Song.v2.qzm", "Song.v2", "qzm"},
      {"/home/my.music/Song", "/home/my.music", "Song", "Song", "music/Song"},
      {"Song", "Song", "Song", "Song", "Song"},
      {"Templates\\Single Staff.qzt", "Templates", "Single Staff.qzt", "Single Staff", "qzt"},
      {"", "", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MCGetFilePath(c.path), c.folder) << c.path;
    EXPECT_EQ(MCGetFileName(c.path), c.name) << c.path;
    EXPECT_EQ(MCGetTitle(c.path), c.title) << c.path;
    EXPECT_EQ(MCGetExtension(c.path), c.extension) << c.path;
  }
  EXPECT_EQ(MCGetAppPath(""), PfProgramDir());
  EXPECT_EQ(MCGetAppPath("Templates"), PfProgramDir() + "/Templates");
}

TEST_F(Utilities, MenusByItemTextAndRectangles) {
  HMENU menu = CreateMenu();
  AppendMenu(menu, MF_STRING, 1, "&Edit");
  AppendMenu(menu, MF_STRING, 2, "&Music");
  AppendMenu(menu, MF_STRING, 3, "&Tools");
  CMenu wrapper;
  wrapper.Attach(menu);
  EXPECT_EQ(MCGetMenuIndex(&wrapper, "&Music"), 1);
  EXPECT_EQ(MCGetMenuIndex(&wrapper, "&music"), -1);  // exactly, byte by byte
  EXPECT_EQ(MCGetMenuIndex(&wrapper, "Music"), -1);
  EXPECT_EQ(MCGetMenuIndex(&wrapper, (UINT)IDS_MENU_TOOLS), 2);
  EXPECT_EQ(MCGetMenuIndex(&wrapper, (UINT)IDS_MENU_VIEW), -1);
  EXPECT_EQ(MCGetMenuIndex((CMenu*)nullptr, "&Edit"), -1);
  wrapper.DestroyMenu();

  struct Case {
    RECT a, b;
    int mode;
    int answer;
    RECT result;
  } cases[] = {
      {{0, 0, 10, 10}, {20, 20, 30, 30}, 1, 0, {0, 0, 0, 0}},  // apart: no intersection
      {{0, 0, 10, 10}, {5, 5, 15, 15}, 1, 1, {5, 5, 10, 10}}, {{0, 0, 10, 10}, {20, 20, 30, 30}, 2, 1, {0, 0, 30, 30}},
      {{0, 0, 10, 10}, {0, 0, 10, 10}, 3, 0, {0, 0, 0, 0}},   {{0, 0, 10, 10}, {0, 5, 10, 10}, 4, 1, {0, 0, 10, 5}},
      {{1, 2, 3, 4}, {20, 20, 30, 30}, 5, 1, {1, 2, 3, 4}},   {{0, 0, 10, 10}, {5, 5, 15, 15}, 6, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    CRect result(7, 7, 9, 9);
    EXPECT_EQ(CombineRect(&c.a, &c.b, &result, c.mode), c.answer) << c.mode;
    EXPECT_EQ(result, CRect(c.result)) << c.mode;
  }

  // Icons of element kinds.
  EXPECT_EQ(MCGetEventIconID(37), (UINT)IDI_EVENT_NOTE);
  EXPECT_EQ(MCGetEventIconID(3), MCGetEventIconID(4));
  EXPECT_EQ(MCGetEventIconID(16), MCGetEventIconID(32));
  EXPECT_EQ(MCGetEventIconID(2), (UINT)IDI_EVENT_OTHER);
  EXPECT_EQ(MCGetEventIconID(-1), (UINT)IDI_EVENT_OTHER);
  EXPECT_EQ(GetDrawItemFunc(), nullptr);
}

// ---------------------------------------------------------------------------
// Frames drawn over a rectangle in logical units.

struct Canvas : CDC {
  CBitmap bitmap;
  CBitmap* old = nullptr;
  Canvas() {
    CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{40, 40, 40, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    bitmap.Attach(::CreateDIBSection(m_hDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    old = SelectObject(&bitmap);
    Fill(RGB(255, 255, 255));
  }
  ~Canvas() override { SelectObject(old); }
  void Fill(COLORREF color) {
    CBrush brush;
    brush.CreateSolidBrush(color);
    CBrush* previous = SelectObject(&brush);
    PatBlt(0, 0, 40, 40, PATCOPY);
    SelectObject(previous);
  }
  int Changed() const {
    int n = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) n += (GetPixel(x, y) & 0xFFFFFF) != RGB(255, 255, 255);
    return n;
  }
};

// Element kinds' icons: a picture per kind, shared by kinds of one icon;
// the ground around the drawing is transparent. A sheet of them all is saved.
TEST(EventIcons, EveryKindHasAPictureOfItsOwn) {
  uitest::StartUi();
  auto picture = [](int eventID) {
    HICON icon = MCGetEventIcon(eventID);
    QImage image = icon ? PfIconToImage(icon) : QImage();
    if (icon) DestroyIcon(icon);
    return image;
  };
  auto drawn = [](const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) != 0;
    return n;
  };
  // Note, rest, clef, tempo, bank, program and an unknown kind.
  const int kinds[] = {37, 51, 14, 57, 3, 49, 999};
  std::vector<QImage> seen;
  for (int kind : kinds) {
    const QImage image = picture(kind);
    ASSERT_FALSE(image.isNull()) << kind;
    EXPECT_EQ(image.size(), QSize(16, 16)) << kind;
    EXPECT_GT(drawn(image), 12) << kind;
    EXPECT_LT(drawn(image), 16 * 16) << kind;  // not a filled square
    for (const QImage& other : seen) EXPECT_NE(image, other) << kind;
    seen.push_back(image);
  }
  EXPECT_EQ(picture(4), picture(3));     // both bank kinds
  EXPECT_EQ(picture(-1), picture(999));  // every unknown kind
  EXPECT_EQ(qAlpha(picture(37).pixel(0, 0)), 0);

  // The sheet: each icon at its size and four times larger, on white.
  const int ids[] = {0, 1, 3, 2, 14, 17, 18, 21, 29, 16, 33, 37, 44, 45, 49, 51, 55, 56, 57, 59};
  QImage sheet(10 * 96, 2 * 76, QImage::Format_RGB32);
  sheet.fill(Qt::white);
  QPainter p(&sheet);
  for (int i = 0; i < 20; ++i) {
    const QImage image = picture(ids[i]);
    const int x = (i % 10) * 96 + 6, y = (i / 10) * 76 + 6;
    p.drawImage(QPoint(x, y + 24), image);
    p.drawImage(QPoint(x + 22, y), image.scaled(64, 64));
  }
  p.end();
  EXPECT_TRUE(sheet.save(uitest::Artifact("event_icons.png").c_str()));
}

TEST(Frames3D, FocusFrameInvertsItsBorderOnlyAndASecondCallErasesIt) {
  Canvas dc;
  dc.SetViewportOrg(10, 10);  // logical (0, 0, 20, 20) is device (10, 10, 30, 30)
  const CRect rect(0, 0, 20, 20);
  MCDrawFocusRect(&dc, &rect);
  EXPECT_EQ(dc.GetViewportOrg(), CPoint(10, 10));  // the DC's state comes back
  dc.SetViewportOrg(0, 0);                         // pixels are read in device units
  const int changed = dc.Changed();
  EXPECT_GT(changed, 20);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      const bool border = (x == 10 || x == 29 || y == 10 || y == 29) && x >= 10 && x < 30 && y >= 10 && y < 30;
      if (!border) {
        EXPECT_EQ(dc.GetPixel(x, y) & 0xFFFFFF, RGB(255, 255, 255)) << x << "," << y;
      }
    }
  dc.SetViewportOrg(10, 10);
  MCDrawFocusRect(&dc, &rect);
  dc.SetViewportOrg(0, 0);
  EXPECT_EQ(dc.Changed(), 0);
}

TEST(Frames3D, RaisedAndLoweredFramesLightTheirEdges) {
  const COLORREF light = ::GetSysColor(COLOR_BTNHIGHLIGHT) & 0xFFFFFF;
  const COLORREF dark = ::GetSysColor(COLOR_BTNSHADOW) & 0xFFFFFF;
  const CRect rect(5, 5, 35, 35);
  {
    Canvas dc;
    dc.Fill(RGB(128, 0, 128));
    MCDrawRaisedRect(&dc, &rect);
    EXPECT_EQ(dc.GetPixel(5, 20) & 0xFFFFFF, light);  // left
    EXPECT_EQ(dc.GetPixel(20, 5) & 0xFFFFFF, light);  // top
    EXPECT_EQ(dc.GetPixel(35, 20) & 0xFFFFFF, dark);  // right
    EXPECT_EQ(dc.GetPixel(20, 35) & 0xFFFFFF, dark);  // bottom
    EXPECT_EQ(dc.GetPixel(20, 20) & 0xFFFFFF, RGB(128, 0, 128));
  }
  {
    Canvas dc;
    dc.Fill(RGB(128, 0, 128));
    MCDrawLoweredRect(&dc, &rect);
    EXPECT_EQ(dc.GetPixel(5, 20) & 0xFFFFFF, dark);
    EXPECT_EQ(dc.GetPixel(20, 5) & 0xFFFFFF, dark);
    EXPECT_EQ(dc.GetPixel(35, 20) & 0xFFFFFF, light);
    EXPECT_EQ(dc.GetPixel(20, 35) & 0xFFFFFF, light);
    EXPECT_EQ(dc.GetPixel(7, 20) & 0xFFFFFF, RGB(128, 0, 128));  // one pixel wide
  }
}

// ---------------------------------------------------------------------------
// Progress.

struct Notice {
  int code;
  std::string message;
  int lower, upper, step;
};
std::vector<Notice> g_notices;

LRESULT CALLBACK StatusProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_MCSTATE)
    if (auto* status = dynamic_cast<SCStatus*>(reinterpret_cast<SCBase*>(lParam))) {
      Notice n{status->GetCode(), status->GetMessage().str(), 0, 0, status->GetProgressStep()};
      status->GetProgressRange(n.lower, n.upper);
      g_notices.push_back(n);
      return 0;
    }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST_F(Utilities, ProgressReachesTheMainWindowAsStatusNotices) {
  MCStateMgr states;  // its window delivers the states
  WNDCLASS wc{};
  wc.lpfnWndProc = StatusProc;
  wc.lpszClassName = "UtilitiesStatusSink";
  RegisterClass(&wc);
  HWND sink = CreateWindowEx(0, "UtilitiesStatusSink", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(sink, nullptr);
  HWND previous = PfGetMainWindow();
  PfSetMainWindow(sink);
  g_notices.clear();
  MCProgressBegin("Reading", 0, 40);
  MCProgressSet(12);
  MCProgressStep();
  MCProgressEnd();
  PfSetMainWindow(previous);
  DestroyWindow(sink);
  ASSERT_EQ(g_notices.size(), 4u);
  EXPECT_EQ(g_notices[0].code, 1801);
  EXPECT_EQ(g_notices[0].message, "Reading");
  EXPECT_EQ(g_notices[0].lower, 0);
  EXPECT_EQ(g_notices[0].upper, 40);
  EXPECT_EQ(g_notices[1].code, 1802);
  EXPECT_EQ(g_notices[1].step, 12);
  EXPECT_EQ(g_notices[2].code, 1803);
  EXPECT_EQ(g_notices[3].code, 1804);
}

// ---------------------------------------------------------------------------
// Scrolling while dragging.

TEST(DragScroll, StepsGrowWithTheCubeOfTheDistanceUpToTheCap) {
  struct Case {
    int distance, step;
  } cases[] = {
      {0, 0},       {5, 5},        {20, 20},      {-20, -20},       {21, 21},          {30, 1020},
      {-30, -1020}, {100, 512020}, {101, 512020}, {-5000, -512020}, {INT_MAX, 512020}, {INT_MIN + 1, -512020},
  };
  for (const Case& c : cases) EXPECT_EQ(MCOleDropTarget::Accelerate(c.distance), c.step) << c.distance;

  const CRect area(0, 0, 400, 300);  // zone (20, 20)-(380, 280)
  CSize offset;
  EXPECT_EQ(MCOleDropTarget::ScrollDirection(area, CPoint(200, 150), FALSE, offset), MCOleDropTarget::kNoScroll);
  EXPECT_EQ(offset, CSize(0, 0));
  // 30 pixels past the zone's left edge.
  EXPECT_EQ(MCOleDropTarget::ScrollDirection(area, CPoint(-10, 150), FALSE, offset), 0xFF00);
  EXPECT_EQ(offset, CSize(-1020, 0));
  EXPECT_EQ(MCOleDropTarget::ScrollDirection(area, CPoint(385, 290), FALSE, offset), 0x0101);
  EXPECT_EQ(offset, CSize(5, 10));
  // Up in a flipped view scrolls the other way.
  EXPECT_EQ(MCOleDropTarget::ScrollDirection(area, CPoint(100, 10), TRUE, offset), 0x00FF);
  EXPECT_EQ(offset, CSize(0, 10));
}

// A target over a pretend view with a clock the test moves.
class FakeTarget : public MCOleDropTarget {
 public:
  DWORD now = 1000;
  BOOL canScroll = TRUE;
  std::vector<CSize> scrolls;
  int enters = 0, leaves = 0;
  BOOL GetViewArea(CWnd*, CRect& area, BOOL& flipped) override {
    area = CRect(0, 0, 400, 300);
    flipped = FALSE;
    return TRUE;
  }
  BOOL ScrollView(CWnd*, CSize offset, BOOL doScroll) override {
    if (canScroll && doScroll) scrolls.push_back(offset);
    return canScroll;
  }
  DWORD OnDragEnter(CWnd*, DWORD, CPoint) override {
    ++enters;
    return DROPEFFECT_MOVE;
  }
  void OnDragLeave(CWnd*) override { ++leaves; }
  DWORD GetTick() override { return now; }
};

TEST(DragScroll, ScrollsAfterAFirstDelayThenAtEveryCall) {
  FakeTarget target;
  CWnd window;
  const CPoint left(-10, 150);
  EXPECT_EQ(target.OnDragScroll(&window, 0, left), DROPEFFECT_SCROLL | DROPEFFECT_MOVE);
  EXPECT_TRUE(target.scrolls.empty());
  EXPECT_EQ(target.leaves, 1);  // the drop feedback goes while scrolling
  target.now += 60;
  EXPECT_EQ(target.OnDragScroll(&window, MK_CONTROL, left), DROPEFFECT_SCROLL | DROPEFFECT_COPY);
  EXPECT_TRUE(target.scrolls.empty());
  target.now += 50;
  EXPECT_EQ(target.OnDragScroll(&window, MK_CONTROL | MK_SHIFT, left), DROPEFFECT_SCROLL | DROPEFFECT_LINK);
  ASSERT_EQ(target.scrolls.size(), 1u);
  EXPECT_EQ(target.scrolls[0], CSize(-1020, 0));
  // From now on at every call, even within the same millisecond; far past
  // the edge the step stays at its cap.
  target.OnDragScroll(&window, 0, CPoint(-5000, 150));
  ASSERT_EQ(target.scrolls.size(), 2u);
  EXPECT_EQ(target.scrolls[1], CSize(-512020, 0));
  EXPECT_EQ(target.leaves, 1);
  // Back inside: the drag is entered again and nothing scrolls.
  EXPECT_EQ(target.OnDragScroll(&window, 0, CPoint(200, 150)), (DWORD)DROPEFFECT_NONE);
  EXPECT_EQ(target.enters, 1);
  EXPECT_EQ(target.m_nScrollDir, MCOleDropTarget::kNoScroll);
  // A view that cannot scroll that way does not scroll.
  target.canScroll = FALSE;
  EXPECT_EQ(target.OnDragScroll(&window, 0, left), (DWORD)DROPEFFECT_NONE);
  EXPECT_EQ(target.scrolls.size(), 2u);
  // A window that is no scrolling view is left to the default.
  MCOleDropTarget plain;
  EXPECT_EQ(plain.OnDragScroll(&window, 0, left), (DWORD)DROPEFFECT_NONE);
}

}  // namespace
