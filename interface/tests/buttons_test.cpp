// The bitmap buttons: what each style shows while pressed and after, the
// commands they send by mouse and keyboard, composing of their pictures,
// the repeating button, the light button, the three-state check box and
// the menu button.
#include <gtest/gtest.h>
#include <string.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>
#include <string>
#include <vector>

#include "interface/controls/MCButton.h"
#include "interface/registry/MCUtilities.h"
#include "platform/graphics_qt.h"
#include "platform/ui_qt.h"
#include "ui_support.h"

namespace {

using uitest::StartUi;

using uitest::Artifact;

// A 24-bit picture registered as a bitmap resource.
template <class F>
void RegisterPicture(const char* name, int w, int h, F colorAt) {
  const DWORD stride = PfDibStride(w, 24);
  std::vector<BYTE> dib(40 + stride * (DWORD)h);
  BITMAPINFOHEADER hd{40, w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  memcpy(dib.data(), &hd, 40);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const COLORREF c = colorAt(x, y);
      BYTE* p = dib.data() + 40 + (DWORD)(h - 1 - y) * stride + (DWORD)x * 3;
      p[0] = GetBValue(c);
      p[1] = GetGValue(c);
      p[2] = GetRValue(c);
    }
  MCBitmapResources::Register(name, dib.data(), dib.size());
}

// An 8-bit picture with its own colours, as the library's pictures are.
template <class F>
void RegisterPicture8(const char* name, int w, int h, const RGBQUAD (&table)[5], F indexAt) {
  const DWORD stride = PfDibStride(w, 8);
  std::vector<BYTE> dib(40 + sizeof table + stride * (DWORD)h);
  BITMAPINFOHEADER hd{40, w, h, 1, 8, BI_RGB, 0, 0, 0, 5, 0};
  memcpy(dib.data(), &hd, 40);
  memcpy(dib.data() + 40, table, sizeof table);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) dib[40 + sizeof table + (DWORD)(h - 1 - y) * stride + (DWORD)x] = (BYTE)indexAt(x, y);
  MCBitmapResources::Register(name, dib.data(), dib.size());
}

const COLORREF kState[] = {RGB(0, 0, 200), RGB(0, 160, 0), RGB(200, 120, 0), RGB(90, 0, 90)};
const COLORREF kKey = RGB(255, 0, 255);  // transparent colour of the pictures

// Pictures "TB0".."TB3": 20 x 16, a solid colour per state with a
// 2-pixel border in the transparent colour.
void RegisterStates(const char* prefix, int count, int w = 20, int h = 16) {
  for (int i = 0; i < count; ++i) {
    const std::string name = prefix + std::to_string(i);
    RegisterPicture(name.c_str(), w, h,
                    [&](int x, int y) { return x < 2 || y < 2 || x >= w - 2 || y >= h - 2 ? kKey : kState[i]; });
  }
}

QColor Q(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// A window that keeps the commands its children send.
class Host : public CWnd {
 public:
  Host() { CreateEx(0, AfxRegisterWndClass(0), "Buttons", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 300, 200, nullptr, 0); }
  ~Host() override { DestroyWindow(); }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    // A control that takes its own notification keeps it, as under a frame.
    if (lParam && ReflectLastMsg((HWND)lParam)) return TRUE;
    commands.push_back((int)LOWORD(wParam));
    return TRUE;
  }
  // Commands that were posted and are still waiting in the queue.
  int TakePosted() {
    int n = 0;
    MSG msg;
    while (::PeekMessage(&msg, m_hWnd, WM_COMMAND, WM_COMMAND, PM_REMOVE)) ++n;
    return n;
  }
  std::vector<int> commands;
};

void Mouse(CWnd& w, UINT message, int x, int y) {
  w.SendMessage(message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
}
void Click(CWnd& w, int x = 5, int y = 5) {
  Mouse(w, WM_LBUTTONDOWN, x, y);
  Mouse(w, WM_LBUTTONUP, x, y);
}
void Space(CWnd& w) {
  w.SendMessage(WM_KEYDOWN, VK_SPACE, 0);
  w.SendMessage(WM_KEYUP, VK_SPACE, 0xC0000000);
}

// The colour in the middle of the window as it is now drawn.
QColor Middle(CWnd& w) {
  PfUiProcessPending();
  QImage shot = PfGrabWindow(w.m_hWnd);
  return shot.pixelColor(shot.width() / 2, shot.height() / 2);
}

class Buttons : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    StartUi();
    RegisterStates("TB", 4);
  }
  // The run loop's idle pass would let go of the temporary window objects.
  void TearDown() override { CWnd::DeleteTempMap(); }
  // A bitmap button of the given style made from the pictures "TB0".. .
  void Make(MCButton& b, int style, int images, int mode = MCButton::kModeFrames) {
    ASSERT_TRUE(b.Create("", WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 60, 40), &host, 100 + style));
    ASSERT_TRUE(b.LoadBitmaps("TB"));
    while (b.GetImageCount() > images) b.DeleteBitmap(b.GetImageCount() - 1, 1);
    b.SetButtonStyle((MCButton::Style)style);
    b.SetButtonMode(mode);
    b.SetTransparentColor(kKey);
  }
  Host host;
};

TEST_F(Buttons, NextStateByStyleAndStatesOutOfRange) {
  MCButton b;
  for (int i = 0; i < 3; ++i) b.AddBitmap(new CBitmap, -1);
  struct Case {
    int style, from, next;
  } cases[] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 1}, {1, 2, 0},  {2, 0, 1}, {2, 1, 2},
               {2, 2, 0}, {3, 0, 1}, {3, 1, 0}, {-1, 1, 0}, {4, 0, 0}};
  struct Probe : MCButton {
    using MCButton::GetButtonStateNext;
  };
  for (const Case& c : cases) {
    b.SetButtonStyle((MCButton::Style)c.style);
    EXPECT_EQ(static_cast<Probe&>(b).GetButtonStateNext(c.from), c.next) << c.style << " from " << c.from;
  }
  EXPECT_EQ(b.SetButtonState(2), 0);
  EXPECT_EQ(b.SetButtonState(5), 2) << "the old state comes back";
  EXPECT_EQ(b.GetButtonState(), 0) << "a state without an image becomes 0";
  EXPECT_EQ(b.SetButtonState(-1), 0);
  EXPECT_EQ(b.GetButtonState(), 0);
  // Setters hand back the old values.
  EXPECT_EQ(b.SetDisabledState(2), 0);
  EXPECT_EQ(b.SetButtonMode(12), 1);
  EXPECT_EQ(b.SetTransparentColor(kKey), 0xFFFFFFFFu);
  EXPECT_EQ(b.GetBitmap(3), nullptr);
  EXPECT_EQ(b.GetBitmap(-1), nullptr);
}

TEST_F(Buttons, PushShowsItsPressedPictureOnlyWhileHeld) {
  MCButton b;
  Make(b, 0, 2);
  CRect r;
  b.GetWindowRect(&r);
  EXPECT_EQ(r.Size(), CSize(20, 16)) << "sized to its first picture";
  EXPECT_EQ(Middle(b), Q(kState[0]));
  Mouse(b, WM_LBUTTONDOWN, 5, 5);
  EXPECT_EQ(Middle(b), Q(kState[1]));
  PfGrabWindow(b.m_hWnd).scaled(80, 64).save(Artifact("button_push_held.png").c_str());
  Mouse(b, WM_LBUTTONUP, 5, 5);
  EXPECT_EQ(Middle(b), Q(kState[0]));
  EXPECT_EQ(b.GetButtonState(), 0);
  EXPECT_EQ(host.commands, std::vector<int>{100});
}

TEST_F(Buttons, ToggleByMouseAndSpaceAndNotWhenDraggedOff) {
  MCButton b;
  Make(b, 1, 2);
  Click(b);
  EXPECT_EQ(b.GetButtonState(), 1);
  EXPECT_EQ(Middle(b), Q(kState[1]));
  Click(b);
  EXPECT_EQ(b.GetButtonState(), 0);
  Space(b);
  EXPECT_EQ(b.GetButtonState(), 1);
  Space(b);
  EXPECT_EQ(b.GetButtonState(), 0);
  // Dragged off before release: no change and no command.
  host.commands.clear();
  Mouse(b, WM_LBUTTONDOWN, 5, 5);
  Mouse(b, WM_MOUSEMOVE, 200, 5);
  Mouse(b, WM_LBUTTONUP, 200, 5);
  EXPECT_EQ(b.GetButtonState(), 0);
  EXPECT_TRUE(host.commands.empty());
  EXPECT_EQ(Middle(b), Q(kState[0]));
}

TEST_F(Buttons, MultiStateCyclesThroughItsPictures) {
  MCButton b;
  Make(b, 2, 3);
  std::vector<int> seen;
  for (int i = 0; i < 4; ++i) {
    Click(b);
    seen.push_back(b.GetButtonState());
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 0, 1}));
  EXPECT_EQ(Middle(b), Q(kState[1]));
  EXPECT_EQ(host.commands.size(), 4u);
}

TEST_F(Buttons, CommandOnPressAndStaticButtons) {
  MCButton b;
  Make(b, 0, 2, MCButton::kModeCommandOnPress);
  Mouse(b, WM_LBUTTONDOWN, 5, 5);
  EXPECT_EQ(host.commands, std::vector<int>{100}) << "sent at the press";
  EXPECT_EQ(Middle(b), Q(kState[1])) << "pressed look";
  Mouse(b, WM_LBUTTONUP, 5, 5);
  EXPECT_EQ(host.commands.size(), 1u) << "the release sends nothing";
  EXPECT_EQ(Middle(b), Q(kState[0]));
  b.SendMessage(WM_KEYDOWN, VK_SPACE, 0);
  b.SendMessage(WM_KEYUP, VK_SPACE, 0xC0000000);
  EXPECT_EQ(host.commands.size(), 2u);

  // A toggle with command on press leaves its state to its owner.
  MCButton t;
  Make(t, 1, 2, MCButton::kModeCommandOnPress);
  Click(t);
  EXPECT_EQ(t.GetButtonState(), 0);
  EXPECT_EQ(host.commands.back(), 101);

  MCButton s;
  Make(s, 3, 2);
  host.commands.clear();
  Click(s);
  Space(s);
  EXPECT_TRUE(host.commands.empty());
  EXPECT_EQ(s.GetButtonState(), 0);
}

TEST_F(Buttons, DisabledPictureAndHoverFrames) {
  MCButton b;
  Make(b, 1, 3);
  b.SetDisabledState(2);
  b.EnableWindow(FALSE);
  EXPECT_EQ(Middle(b), Q(kState[2]));
  Mouse(b, WM_MOUSEMOVE, 5, 5);
  EXPECT_FALSE(b.IsHovering()) << "no frame over a disabled button";
  b.EnableWindow(TRUE);
  EXPECT_EQ(Middle(b), Q(kState[0]));
  // The pointer over the button raises it; leaving takes the frame away.
  Mouse(b, WM_MOUSEMOVE, 5, 5);
  EXPECT_TRUE(b.IsHovering());
  PfUiProcessPending();
  QImage raised = PfGrabWindow(b.m_hWnd);
  EXPECT_EQ(raised.pixelColor(0, 0), Q(::GetSysColor(COLOR_BTNHIGHLIGHT)));
  EXPECT_EQ(raised.pixelColor(19, 15), Q(::GetSysColor(COLOR_BTNSHADOW)));
  raised.scaled(80, 64).save(Artifact("button_hover.png").c_str());
  // Over a button showing picture 1 the frame is lowered.
  b.SetButtonState(1);
  PfUiProcessPending();
  QImage lowered = PfGrabWindow(b.m_hWnd);
  EXPECT_EQ(lowered.pixelColor(0, 0), Q(::GetSysColor(COLOR_BTNSHADOW)));
  b.SetButtonState(0);
  Mouse(b, WM_MOUSEMOVE, 100, 5);
  EXPECT_FALSE(b.IsHovering());
  PfUiProcessPending();
  EXPECT_EQ(PfGrabWindow(b.m_hWnd).pixelColor(0, 0), Q(::GetSysColor(COLOR_BTNFACE)));
  EXPECT_NE(CWnd::GetCapture(), &b);
  // With the focus and no pointer over it, picture 0 gets a dotted focus ring.
  b.SetFocus();
  PfUiProcessPending();
  QImage focused = PfGrabWindow(b.m_hWnd);
  int ring = 0;
  for (int x = 3; x <= 16; ++x) ring += focused.pixelColor(x, 3) != Q(kState[0]);
  EXPECT_GT(ring, 3);
  EXPECT_EQ(focused.pixelColor(10, 8), Q(kState[0])) << "inside the ring";
}

TEST_F(Buttons, ComposesCentredOrStretchedOverTheFace) {
  // A small picture sits centred with the face round it and through its
  // transparent border; a larger one is stretched over the whole face.
  RegisterPicture("TBIG0", 80, 60, [](int x, int) { return x < 40 ? RGB(200, 0, 0) : RGB(0, 0, 200); });
  const QColor face = Q(::GetSysColor(COLOR_BTNFACE));
  MCButton small;
  Make(small, 0, 1);
  small.MoveWindow(10, 10, 40, 30);
  PfUiProcessPending();
  QImage s = PfGrabWindow(small.m_hWnd);
  // The 20 x 16 picture at (10, 7); its colour inside the 2-pixel border.
  EXPECT_EQ(s.pixelColor(9, 10), face);
  EXPECT_EQ(s.pixelColor(10, 10), face) << "transparent border";
  EXPECT_EQ(s.pixelColor(12, 10), Q(kState[0]));
  EXPECT_EQ(s.pixelColor(27, 20), Q(kState[0]));
  EXPECT_EQ(s.pixelColor(28, 20), face);
  EXPECT_EQ(s.pixelColor(20, 3), face);
  s.scaled(160, 120).save(Artifact("button_centred.png").c_str());

  MCButton big;
  ASSERT_TRUE(big.Create("", WS_VISIBLE | BS_OWNERDRAW, CRect(100, 10, 140, 40), &host, 120));
  ASSERT_TRUE(big.LoadBitmaps("TBIG"));
  big.MoveWindow(100, 10, 40, 30);
  PfUiProcessPending();
  QImage g = PfGrabWindow(big.m_hWnd);
  EXPECT_EQ(g.pixelColor(0, 0), QColor(200, 0, 0));
  EXPECT_EQ(g.pixelColor(19, 29), QColor(200, 0, 0));
  EXPECT_EQ(g.pixelColor(20, 0), QColor(0, 0, 200));
  EXPECT_EQ(g.pixelColor(39, 29), QColor(0, 0, 200));

  // With the edge bit the composed picture carries a raised edge.
  MCButton edged;
  Make(edged, 0, 1, MCButton::kModeEdge);
  PfUiProcessPending();
  QImage e = PfGrabWindow(edged.m_hWnd);
  EXPECT_NE(e.pixelColor(0, 0), Q(kState[0]));
  EXPECT_EQ(e.pixelColor(10, 8), Q(kState[0]));
  // Composed pictures are made once: a later colour key changes nothing.
  CBitmap* composed = edged.GetComposedImage(0);
  ASSERT_NE(composed, nullptr);
  edged.SetTransparentColor(0xFFFFFFFF);
  edged.Invalidate();
  PfUiProcessPending();
  EXPECT_EQ(edged.GetComposedImage(0), composed);
}

// A button's own drawing function: a solid picture per index; none for 2.
int g_made = 0;
CBitmap* SolidPicture(CObject*, DRAWITEMSTRUCT* item) {
  if (item->itemState == 2) return nullptr;
  ++g_made;
  const CRect r(item->rcItem);
  HDC screen = ::GetDC(nullptr);
  CBitmap* image = new CBitmap;
  image->CreateCompatibleBitmap(CDC::FromHandle(screen), r.Width(), r.Height());
  ::ReleaseDC(nullptr, screen);
  CDC mem;
  mem.CreateCompatibleDC(nullptr);
  CBitmap* old = mem.SelectObject(image);
  mem.FillSolidRect(&r, item->itemState == 0 ? RGB(10, 100, 10) : RGB(100, 10, 10));
  mem.SelectObject(old);
  return image;
}

TEST_F(Buttons, ADrawingFunctionTakesThePlaceOfComposing) {
  MCButton b;
  Make(b, 2, 3);
  b.SetDrawItemFunc(&SolidPicture);
  EXPECT_EQ(b.GetDrawItemFunc(), &SolidPicture);
  g_made = 0;
  EXPECT_EQ(Middle(b), QColor(10, 100, 10));
  Click(b);
  EXPECT_EQ(Middle(b), QColor(100, 10, 10));
  // Where the function makes nothing, the button composes its own picture.
  Click(b);
  EXPECT_EQ(b.GetButtonState(), 2);
  EXPECT_EQ(Middle(b), Q(kState[2]));
  Click(b);
  b.Invalidate();
  EXPECT_EQ(Middle(b), QColor(10, 100, 10));
  EXPECT_EQ(g_made, 2) << "each picture made once";
}

TEST_F(Buttons, MissingPicturesDrawNothingAndAutoLoadTakesTheCaption) {
  MCButton none;
  ASSERT_TRUE(none.Create("", WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 40, 30), &host, 130));
  EXPECT_TRUE(none.LoadBitmaps("NOSUCHPICTURE"));
  EXPECT_EQ(none.GetImageCount(), 0);
  EXPECT_TRUE(none.LoadBitmaps(65000u));
  EXPECT_EQ(none.GetImageCount(), 0);
  Click(none);  // nothing to draw, nothing breaks
  PfUiProcessPending();

  // A dialog item whose caption names the pictures.
  HWND item = ::CreateWindowEx(0, "Button", "TB", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 100, 100, 50, 50, host.m_hWnd,
                               (HMENU)(UINT_PTR)140, nullptr, nullptr);
  ASSERT_NE(item, nullptr);
  MCButton loaded;
  EXPECT_TRUE(loaded.AutoLoad(140, &host));
  EXPECT_EQ(loaded.GetImageCount(), 4);
  CRect r;
  loaded.GetWindowRect(&r);
  EXPECT_EQ(r.Size(), CSize(20, 16));
  BITMAP bm{};
  EXPECT_TRUE(loaded.GetBitmapInfo(3, bm));
  EXPECT_EQ(bm.bmWidth, 20);
  EXPECT_FALSE(loaded.GetBitmapInfo(4, bm));

  // An item without a caption is not taken.
  ::CreateWindowEx(0, "Button", "", WS_CHILD | BS_OWNERDRAW, 0, 0, 5, 5, host.m_hWnd, (HMENU)(UINT_PTR)141, nullptr,
                   nullptr);
  MCButton blank;
  EXPECT_FALSE(blank.AutoLoad(141, &host));
  MCButton missing;
  EXPECT_FALSE(missing.AutoLoad(142, &host));
}

TEST_F(Buttons, AddedAndDeletedPictures) {
  MCButton b;
  Make(b, 2, 3);
  PfUiProcessPending();
  ASSERT_NE(b.GetComposedImage(0), nullptr);
  CBitmap* mine = b.GetBitmap(1);
  // Without deleteImages the source stays the caller's; the composed picture
  // goes with the entry.
  b.DeleteBitmap(1, 0);
  EXPECT_EQ(b.GetImageCount(), 2);
  delete mine;
  CBitmap* extra = new CBitmap;
  b.AddBitmap(extra, 0);
  EXPECT_EQ(b.GetBitmap(0), extra);
  EXPECT_EQ(b.GetComposedImage(0), nullptr);
  b.AddBitmap(new CBitmap, 99);  // past the end: appended
  EXPECT_EQ(b.GetImageCount(), 4);
  b.DeleteBitmap(17, 1);  // no such entry
  EXPECT_EQ(b.GetImageCount(), 4);
  b.DeleteBitmap(-1, 1);
  EXPECT_EQ(b.GetImageCount(), 0);
}

TEST_F(Buttons, DataExchangeOfCheckAndRadioButtons) {
  MCButton check;
  Make(check, 2, 3);
  struct Case {
    int value, stored, state;
  } cases[] = {{5, 0, 0}, {2, 2, 2}, {-1, 0, 0}, {1, 1, 1}};
  for (const Case& c : cases) {
    int value = c.value;
    CDataExchange load(&host, FALSE);
    DDX_MCButtonCheck(&load, 102, value);
    EXPECT_EQ(value, c.stored) << c.value;
    EXPECT_EQ(check.GetButtonState(), c.state) << c.value;
    CDataExchange save(&host, TRUE);
    int back = -7;
    DDX_MCButtonCheck(&save, 102, back);
    EXPECT_EQ(back, c.state);
  }

  // A group of three, then a button that starts the next group.
  MCButton radio[4];
  for (int i = 0; i < 4; ++i) {
    const DWORD group = i == 0 || i == 3 ? WS_GROUP : 0;
    ASSERT_TRUE(radio[i].Create("", WS_VISIBLE | BS_OWNERDRAW | group, CRect(10 + 30 * i, 60, 30 + 30 * i, 80), &host,
                                200 + i));
    ASSERT_TRUE(radio[i].LoadBitmaps("TB"));
  }
  int which = 1;
  CDataExchange load(&host, FALSE);
  DDX_MCButtonRadio(&load, 200, which);
  EXPECT_EQ(radio[0].GetButtonState(), 0);
  EXPECT_EQ(radio[1].GetButtonState(), 1);
  EXPECT_EQ(radio[2].GetButtonState(), 0);
  radio[3].SetButtonState(1);
  radio[1].SetButtonState(0);
  radio[2].SetButtonState(1);
  CDataExchange save(&host, TRUE);
  DDX_MCButtonRadio(&save, 200, which);
  EXPECT_EQ(which, 2);
  radio[2].SetButtonState(0);
  DDX_MCButtonRadio(&save, 200, which);
  EXPECT_EQ(which, -1) << "the next group's button does not count";
  CheckMCButtonRadioItem(&host, 200, 203, 201);
  EXPECT_EQ(radio[1].GetButtonState(), 1);
  EXPECT_EQ(radio[3].GetButtonState(), 0);
  EXPECT_EQ(radio[0].GetButtonState(), 0);
}

TEST_F(Buttons, FeedbackButtonRepeatsWhileHeldOverIt) {
  MCFeedbackButton b;
  EXPECT_TRUE(MCFeedbackButton::s_bInitialized);
  ASSERT_TRUE(b.Create("", WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 40, 30), &host, 150));
  char cls[64] = {};
  ::GetClassName(b.m_hWnd, cls, sizeof cls);
  EXPECT_STREQ(cls, "MCFeedbackButton");
  ASSERT_TRUE(b.LoadBitmaps("TB"));
  Mouse(b, WM_LBUTTONDOWN, 5, 5);
  const UINT_PTR timer = b.GetTimerId();
  EXPECT_EQ(timer, 150u) << "the control id names the timer";
  EXPECT_EQ(b.GetFlags(), MCFeedbackButton::kHeld);
  // The test drives the timer: the first tick switches to the fast period.
  b.SendMessage(WM_TIMER, timer, 0);
  EXPECT_EQ(b.GetFlags(), MCFeedbackButton::kHeld | MCFeedbackButton::kFast);
  for (int i = 0; i < 4; ++i) b.SendMessage(WM_TIMER, timer, 0);
  EXPECT_EQ(host.TakePosted(), 5);
  // Outside the button the repeats pause; on its last column they go on.
  Mouse(b, WM_MOUSEMOVE, 200, 5);
  b.SendMessage(WM_TIMER, timer, 0);
  EXPECT_EQ(host.TakePosted(), 0);
  EXPECT_EQ(b.GetTimerId(), timer) << "still held";
  CRect client;
  b.GetClientRect(&client);
  Mouse(b, WM_MOUSEMOVE, client.right, client.bottom);
  b.SendMessage(WM_TIMER, timer, 0);
  EXPECT_EQ(host.TakePosted(), 1);
  Mouse(b, WM_MOUSEMOVE, 5, 5);
  Mouse(b, WM_LBUTTONUP, 5, 5);
  EXPECT_EQ(b.GetTimerId(), 0u);
  EXPECT_EQ(b.GetFlags() & MCFeedbackButton::kHeld, 0);
  b.SendMessage(WM_TIMER, timer, 0);  // a tick left over after release
  EXPECT_EQ(host.TakePosted(), 0);
  EXPECT_EQ(host.commands, std::vector<int>{150}) << "the release's own click";
}

TEST_F(Buttons, LightButtonDrawsSharedPicturesAsTheyAre) {
  // 8-bit pictures of the image cache, recoloured by three keys.
  // The three keys are in the colour table, with two colours of the pictures.
  const RGBQUAD table[] = {{255, 0, 255, 0}, {0, 0, 255, 0}, {255, 0, 0, 0}, {0, 160, 0, 0}, {0, 120, 200, 0}};
  RegisterPicture8("TLIGHT0", 24, 24, table, [](int x, int) { return x < 12 ? 0 : 3; });
  RegisterPicture8("TLIGHT1", 24, 24, table, [](int, int) { return 4; });
  MCButton2 b;
  ASSERT_TRUE(b.Create("", WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 20, 20), &host, 160));
  ASSERT_TRUE(b.LoadBitmaps("TLIGHT", 0xFF00FF, 0x0000FF, 0xFF0000));
  EXPECT_EQ(b.GetImageCount(), 2);
  EXPECT_EQ(b.GetColorDepth(), 8);
  CRect r;
  b.GetWindowRect(&r);
  EXPECT_EQ(r.Size(), CSize(24, 24));
  EXPECT_EQ(b.GetImage(0), MCImageMgr::GetImageMgr().GetImage("TLIGHT0")) << "shared with the cache";
  b.Invalidate();  // sizing to the picture does not repaint
  PfUiProcessPending();
  QImage up = PfGrabWindow(b.m_hWnd);
  up.scaled(96, 96).save(Artifact("light_button.png").c_str());
  EXPECT_EQ(up.pixelColor(3, 3), Q(::GetSysColor(COLOR_BTNFACE))) << "the face key took the face colour";
  EXPECT_EQ(up.pixelColor(20, 3), QColor(0, 160, 0));
  // With the frames bit it tracks the pointer over it, drawing no frame.
  b.SetButtonMode(MCButton::kModeFrames);
  Mouse(b, WM_MOUSEMOVE, 3, 3);
  EXPECT_TRUE(b.IsHovering());
  EXPECT_EQ(CWnd::GetCapture(), &b);
  EXPECT_EQ(Middle(b), up.pixelColor(12, 12));
  Mouse(b, WM_MOUSEMOVE, 300, 3);
  EXPECT_FALSE(b.IsHovering());
  EXPECT_NE(CWnd::GetCapture(), &b);
  // Disabled, it tracks the pointer all the same.
  b.EnableWindow(FALSE);
  Mouse(b, WM_MOUSEMOVE, 3, 3);
  EXPECT_TRUE(b.IsHovering());
  EXPECT_EQ(CWnd::GetCapture(), &b);
  Mouse(b, WM_MOUSEMOVE, 300, 3);
  EXPECT_FALSE(b.IsHovering());
  EXPECT_NE(CWnd::GetCapture(), &b);
  b.EnableWindow(TRUE);
  b.SetButtonMode(0);
  b.SetButtonStyle(MCButton2::kToggle);
  Click(b);
  EXPECT_EQ(b.GetButtonState(), 1);
  EXPECT_EQ(Middle(b), QColor(200, 120, 0));
  b.ClearBitmaps();
  EXPECT_EQ(b.GetImageCount(), 0);
  EXPECT_NE(MCImageMgr::GetImageMgr().GetImage("TLIGHT1"), nullptr) << "the cache keeps its images";
  PfUiProcessPending();
}

// A picture file of a resource module's folder: 8-bit, w x h, colour 1 all over.
void WriteFolderPicture(const std::string& path, int w, int h, RGBQUAD colour) {
  const DWORD stride = PfDibStride(w, 8);
  const RGBQUAD table[2] = {{0, 0, 0, 0}, colour};
  BITMAPINFOHEADER hd{40, w, h, 1, 8, BI_RGB, 0, 0, 0, 2, 0};
  std::vector<BYTE> file(14 + 40 + sizeof table + stride * (DWORD)h, 1);
  BITMAPFILEHEADER fh{0x4D42, (DWORD)file.size(), 0, 0, 14 + 40 + sizeof table};
  memcpy(file.data(), &fh, 14);
  memcpy(file.data() + 14, &hd, 40);
  memcpy(file.data() + 54, table, sizeof table);
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  fwrite(file.data(), 1, file.size(), f);
  fclose(f);
}

TEST_F(Buttons, LightButtonTakesPicturesFromTheResourceModuleFolder) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  ASSERT_TRUE(QDir(root.path()).mkdir("Buttons"));
  // Two picture files, "TFOLDER0.bmp" and "TFOLDER1.bmp": 8-bit, 16 x 12.
  for (int i = 0; i < 2; ++i)
    WriteFolderPicture(root.path().toStdString() + "/Buttons/TFOLDER" + std::to_string(i) + ".bmp", 16, 12,
                       RGBQUAD{(BYTE)(i ? 200 : 0), 90, 30, 0});
  MCSetResourceRoot(root.path().toUtf8().constData());
  SetResourceModule("Buttons.DLL");
  MCButton2 b;
  ASSERT_TRUE(b.Create("", WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 20, 20), &host, 165));
  EXPECT_TRUE(b.LoadBitmaps("TFOLDER", 0xFF00FF, 0x0000FF, 0xFF0000));
  ResetResourceModule();
  MCSetResourceRoot("");
  EXPECT_EQ(b.GetImageCount(), 2);
  CRect r;
  b.GetWindowRect(&r);
  EXPECT_EQ(r.Size(), CSize(16, 12));
  b.Invalidate();
  EXPECT_EQ(Middle(b), QColor(30, 90, 0));
}

TEST_F(Buttons, SameNamedPicturesOfTwoFoldersAndOfTheLibraryStayApart) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  // "TTWIN0" in two resource folders and among the library's pictures.
  struct Case {
    const char* module;  // null: no resource module
    CSize size;
    QColor colour;
  } cases[] = {{"Wide.DLL", {18, 10}, QColor(200, 0, 0)},
               {"Tall.DLL", {10, 18}, QColor(0, 0, 200)},
               {nullptr, {20, 16}, QColor(0, 160, 0)}};
  for (const Case& c : cases) {
    if (!c.module) continue;
    const std::string folder = std::string(c.module, strlen(c.module) - 4);
    ASSERT_TRUE(QDir(root.path()).mkdir(folder.c_str()));
    WriteFolderPicture(root.path().toStdString() + "/" + folder + "/TTWIN0.bmp", c.size.cx, c.size.cy,
                       RGBQUAD{(BYTE)c.colour.blue(), (BYTE)c.colour.green(), (BYTE)c.colour.red(), 0});
  }
  const RGBQUAD table[] = {{0, 0, 0, 0}, {0, 160, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
  RegisterPicture8("TTWIN0", 20, 16, table, [](int, int) { return 1; });
  MCSetResourceRoot(root.path().toUtf8().constData());
  std::vector<MCBitmap*> seen;
  for (int round = 0; round < 2; ++round)  // the second round comes from the cache
    for (const Case& c : cases) {
      if (c.module) SetResourceModule(c.module);
      MCButton2 b;
      ASSERT_TRUE(b.Create("", WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 20, 20), &host, 166));
      EXPECT_TRUE(b.LoadBitmaps("TTWIN", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF));
      if (c.module) ResetResourceModule();
      const char* label = c.module ? c.module : "library";
      ASSERT_EQ(b.GetImageCount(), 1) << label;
      EXPECT_EQ(b.GetImage(0)->GetDimensions(), c.size) << label << " round " << round;
      b.Invalidate();
      EXPECT_EQ(Middle(b), c.colour) << label << " round " << round;
      if (round == 0)
        seen.push_back(b.GetImage(0));
      else
        EXPECT_EQ(b.GetImage(0), seen[(size_t)(&c - cases)]) << label;
    }
  MCSetResourceRoot("");
}

TEST_F(Buttons, CheckBoxTakesAThirdStateWhenAsked) {
  ::CreateWindowEx(0, "Button", "Check", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 10, 100, 80, 20, host.m_hWnd,
                   (HMENU)(UINT_PTR)170, nullptr, nullptr);
  MCCheckBox box;
  box.SetIndeterminate(1);  // kept until the window exists
  ASSERT_TRUE(box.SubclassCheckBox(170, &host));
  std::vector<int> seen;
  for (int i = 0; i < 3; ++i) {
    Click(box);
    seen.push_back(box.GetCheck());
  }
  EXPECT_EQ(seen, (std::vector<int>{BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED}));
  box.SetIndeterminate(0);
  EXPECT_EQ(box.GetIndeterminate(), 0);
  seen.clear();
  for (int i = 0; i < 3; ++i) {
    Click(box);
    seen.push_back(box.GetCheck());
  }
  EXPECT_EQ(seen, (std::vector<int>{BST_CHECKED, BST_UNCHECKED, BST_CHECKED}));
}

TEST_F(Buttons, MenuButtonDropsItsMenuBesideItselfAndKeepsTheOwnersMenu) {
  HMENU menu = ::CreatePopupMenu();
  ::AppendMenu(menu, MF_STRING, 501, "&First");
  ::AppendMenu(menu, MF_STRING, 502, "&Second");
  {
    MCMenuButton b;
    ASSERT_TRUE(b.Create("Menu", WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 70, 34), &host, 180));
    b.AttachMenu(menu);
    CRect r;
    b.GetWindowRect(&r);
    EXPECT_EQ(b.MenuPoint(), CPoint(r.left, r.bottom));
    b.SetMenuDirection(SECMenuButton::kMenuRight);
    EXPECT_EQ(b.MenuPoint(), CPoint(r.right, r.top));
    PfUiProcessPending();
    PfGrabWindow(b.m_hWnd).scaled(120, 48).save(Artifact("menu_button.png").c_str());
    QTimer::singleShot(0, [] {
      auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_TRUE(popup);
      for (QAction* a : popup->actions())
        if (a->text() == "&Second") popup->setActiveAction(a);
      QTest::keyClick(popup, Qt::Key_Return);
    });
    Click(b);
    PfUiProcessPending();
    EXPECT_EQ(host.commands, std::vector<int>{502}) << "the menu's command goes to the parent, not the click";
    EXPECT_TRUE(b.GetPressedLook());
    b.DestroyWindow();
  }
  EXPECT_TRUE(::IsMenu(menu)) << "the owner's menu outlives the button";
  ::DestroyMenu(menu);
  // Without a menu a click drops nothing and sends nothing.
  MCMenuButton bare;
  ASSERT_TRUE(bare.Create("Bare", WS_VISIBLE | BS_OWNERDRAW, CRect(10, 40, 70, 64), &host, 181));
  host.commands.clear();
  Click(bare);
  PfUiProcessPending();
  EXPECT_TRUE(host.commands.empty());
  EXPECT_TRUE(bare.GetPressedLook());
}

}  // namespace
