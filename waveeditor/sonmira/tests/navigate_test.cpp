// Moving about a wave window: zoom, selecting and grabbing with the mouse,
// the insert cursor on the time ruler, the keys and the strip's notices.
#include <string>

#include "sonmira/controls.h"
#include "sonmira/navigate.h"
#include "sonmira/wave.h"
#include "support.h"

namespace {

struct Navigate : ::testing::Test {
  std::string dir;
  EditorRun* run = nullptr;
  HWND wave = nullptr, signal = nullptr, paste = nullptr;
  void SetUp() override {
    dir = FreshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    run = new EditorRun();
    ASSERT_EQ(run->started, 1);
    MoveWindow(Ed().frame, 0, 0, 900, 600, TRUE);
    Pump();
    KeyDragState() = 0;
    KeyRepeatCount() = 0;
  }
  void TearDown() override {
    ReleaseCapture();
    ClipCursor(nullptr);
    delete run;
  }
  // Opens a silent wave of frames x channels in a 640 x 300 window.
  void Open(int frames, int channels) {
    OpenFiles({WriteWave(dir + "/w" + std::to_string(frames) + "x" + std::to_string(channels) + ".wav", 8000, channels,
                         frames)});
    Pump();
    wave = ActiveChild();
    ASSERT_TRUE(IsWaveWindow(wave));
    ShowWindow(wave, SW_SHOWNORMAL);
    MoveWindow(wave, 0, 0, 640, 300, TRUE);
    Pump();
    WaveLock data(wave, true);
    ASSERT_TRUE(data);
    signal = data->signal;
    paste = data->paste;
  }
  WaveWindowData Data() {
    WaveLock data(wave, true);
    return *data.get();
  }
  void Set(long start, long end, long view = -1) {
    WaveLock data(wave, true);
    data->selStart = (int32_t)start;
    data->selEnd = (int32_t)end;
    if (view >= 0) data->viewStart = (int32_t)view;
  }
  void Mouse(HWND pane, UINT message, int x, int y = 20) { SendMessage(pane, message, 0, MAKELPARAM(x, y)); }
};

int CursorCount() {
  ShowCursor(TRUE);
  return ShowCursor(FALSE);
}

}  // namespace

TEST_F(Navigate, ZoomInHalvesOrShowsTheSelectionZoomOutShowsAll) {
  Open(96000, 2);
  const WaveWindowData before = Data();
  ASSERT_GT(before.scale, 2);
  const long w = before.signalWidth, L = 192000;
  // Without a selection: the view moves a quarter pane on and the scale halves.
  SendMessage(wave, WM_COMMAND, 350, 0);
  WaveWindowData d = Data();
  EXPECT_EQ(d.scale, before.scale / 2);
  EXPECT_EQ(d.viewStart, before.viewStart + (w / 4) * before.scale * 2);
  // With a selection: exactly the selection, which goes.
  Set(40000, 40000 + 2 * w * 6);
  SendMessage(wave, WM_COMMAND, 350, 0);
  d = Data();
  EXPECT_EQ(d.viewStart, 40000);
  EXPECT_EQ(d.scale, 6);
  EXPECT_EQ(d.selStart, -1);
  // Zoom Out: the whole wave fits.
  SendMessage(wave, WM_COMMAND, 351, 0);
  d = Data();
  EXPECT_EQ(d.viewStart, 0);
  EXPECT_EQ(d.scale, (L + w * 2 - 1) / (w * 2));
  EXPECT_LE(d.columns, w);
  // At scale 1 Zoom In does nothing; neither does zoom while the transport runs.
  {
    WaveLock data(wave, true);
    RefreshWaveWindow(wave, data.get(), 1, false, false);
    data->viewStart = 100;
  }
  SendMessage(wave, WM_COMMAND, 350, 0);
  EXPECT_EQ(Data().viewStart, 100);
  EXPECT_EQ(Data().scale, 1);
  {
    WaveLock data(wave, true);
    data->wave->transport = 2;
  }
  SendMessage(wave, WM_COMMAND, 351, 0);
  EXPECT_EQ(Data().scale, 1);
  WaveLock data(wave, true);
  data->wave->transport = 0;
}

TEST_F(Navigate, LeftDragSelectsStopsAtTheEndAndAClickLeavesNone) {
  Open(20000, 1);
  const WaveWindowData d0 = Data();
  const long per = d0.scale;
  const int cursors = CursorCount();
  Mouse(signal, WM_LBUTTONDOWN, 100);
  // The drag captures, confines to the pane and hides the pointer.
  EXPECT_EQ(GetCapture(), signal);
  RECT clip, pane;
  GetClipCursor(&clip);
  GetWindowRect(signal, &pane);
  EXPECT_TRUE(EqualRect(&clip, &pane));
  EXPECT_EQ(CursorCount(), cursors - 1);
  EXPECT_EQ(Data().dragMode, 1);
  Mouse(signal, WM_MOUSEMOVE, 50);
  EXPECT_EQ(Data().selEnd, 50 * per);
  // Beyond the data the end stops at the length.
  Mouse(signal, WM_MOUSEMOVE, 5000);
  EXPECT_EQ(Data().selEnd, 20000);
  Mouse(signal, WM_MOUSEMOVE, 50);
  Mouse(signal, WM_LBUTTONUP, 50);
  WaveWindowData d = Data();
  EXPECT_EQ(d.dragMode, 0);
  EXPECT_EQ(d.selStart, 50 * per);  // ordered
  EXPECT_EQ(d.selEnd, 100 * per);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(CursorCount(), cursors);
  EXPECT_EQ(StripOf(d.strip)->selStart, 50);
  EXPECT_EQ(StripOf(d.strip)->selEnd, 100);
  // A click without movement leaves no selection.
  Mouse(signal, WM_LBUTTONDOWN, 70);
  Mouse(signal, WM_LBUTTONUP, 70);
  d = Data();
  EXPECT_EQ(d.selStart, -1);
  EXPECT_EQ(d.selEnd, -1);
}

TEST_F(Navigate, RightButtonGrabsEdgesWithinElevenColumnsAndMovesTheSelection) {
  Open(20000, 1);
  const long per = Data().scale;
  // Without a selection the right button does nothing.
  Mouse(signal, WM_RBUTTONDOWN, 100);
  EXPECT_EQ(Data().dragMode, 0);
  EXPECT_EQ(GetCapture(), nullptr);
  struct Case {
    int x, mode;
    bool swapped;
  };
  // Selection columns 100 .. 110: within 11 columns of both ends the start wins.
  const Case cases[] = {{105, 1, true}, {89, 1, true}, {121, 1, false}, {88, 0, false}, {122, 0, false}};
  for (const Case& c : cases) {
    Set(100 * per, 110 * per);
    Mouse(signal, WM_RBUTTONDOWN, c.x);
    const WaveWindowData d = Data();
    EXPECT_EQ(d.dragMode, c.mode) << c.x;
    if (c.mode == 1) {
      EXPECT_EQ(d.selStart, c.swapped ? 110 * per : 100 * per) << c.x;
    }
    Mouse(signal, WM_RBUTTONUP, c.x);
  }
  // Well inside a wide selection: the whole selection moves, and stops at both ends.
  Set(100 * per, 200 * per);
  Mouse(signal, WM_RBUTTONDOWN, 150);
  EXPECT_EQ(Data().dragMode, 2);
  Mouse(signal, WM_MOUSEMOVE, 160);
  EXPECT_EQ(Data().selStart, 110 * per);
  EXPECT_EQ(Data().selEnd, 210 * per);
  Mouse(signal, WM_MOUSEMOVE, -500);
  EXPECT_EQ(Data().selStart, 0);
  EXPECT_EQ(Data().selEnd, 100 * per);
  Mouse(signal, WM_MOUSEMOVE, 5000);
  EXPECT_GT(Data().selEnd, 20000 - per);
  EXPECT_LE(Data().selEnd, 20000);
  Mouse(signal, WM_RBUTTONUP, 0);
  EXPECT_EQ(Data().selEnd - Data().selStart, 100 * per);
}

TEST_F(Navigate, InsertCursorStaysWithinThePaneAndTheData) {
  // A wave of fewer columns than the pane: the data's end is the limit.
  Open(400, 1);
  WaveWindowData d = Data();
  const int last = ScreenColumn(&d, 400);
  ASSERT_LT(last, d.signalWidth);
  Mouse(paste, WM_LBUTTONDOWN, 0);
  EXPECT_EQ(Data().dragMode, 4);
  EXPECT_EQ(GetCapture(), paste);
  RECT clip;
  GetClipCursor(&clip);
  EXPECT_EQ(clip.left, -32000);
  Mouse(paste, WM_MOUSEMOVE, 40);
  EXPECT_EQ(Data().cursor, 40);
  Mouse(paste, WM_MOUSEMOVE, 5000);
  EXPECT_EQ(Data().cursor, last);
  Mouse(paste, WM_MOUSEMOVE, -5000);
  EXPECT_EQ(Data().cursor, 0);
  Mouse(paste, WM_LBUTTONUP, 0);
  EXPECT_EQ(Data().dragMode, 0);
  EXPECT_EQ(GetCapture(), nullptr);
  // A long wave: the pane's width is the limit.
  Open(96000, 1);
  Mouse(paste, WM_LBUTTONDOWN, 0);
  Mouse(paste, WM_MOUSEMOVE, 5000);
  EXPECT_EQ(Data().cursor, Data().signalWidth);
  Mouse(paste, WM_LBUTTONUP, 0);
}

TEST_F(Navigate, ArrowStepsSpeedUpAndShiftDrivesTheDrags) {
  const int steps[][2] = {{0, 1}, {7, 1}, {8, 2}, {10, 2}, {11, 5}, {13, 5}, {14, 12}, {16, 12}, {17, 19}, {40, 19}};
  for (const auto& s : steps) EXPECT_EQ(ArrowStep(s[0]), s[1]) << s[0];
  Open(20000, 1);
  const long per = Data().scale;
  POINT p{100, 20};
  ClientToScreen(signal, &p);
  SetCursorPos(p.x, p.y);
  // Twenty right steps: 8 x 1 + 3 x 2 + 3 x 5 + 3 x 12 + 3 x 19.
  for (int i = 0; i < 20; ++i) SendMessage(wave, WM_KEYDOWN, VK_RIGHT, 0);
  POINT now;
  GetCursorPos(&now);
  EXPECT_EQ(now.x - p.x, 8 + 6 + 15 + 36 + 57);
  // Any key up starts the count again.
  SendMessage(wave, WM_KEYUP, 'A', 0);
  SendMessage(wave, WM_KEYDOWN, VK_LEFT, 0);
  GetCursorPos(&p);
  EXPECT_EQ(now.x - p.x, 1);
  SendMessage(wave, WM_KEYUP, VK_LEFT, 0);
  // Shift over the pane without a selection starts a selection; arrows drag it.
  ScreenToClient(signal, &p);
  const int x0 = p.x;
  SendMessage(wave, WM_KEYDOWN, VK_SHIFT, 0);
  EXPECT_EQ(KeyDragState(), 2);
  EXPECT_EQ(Data().dragMode, 1);
  for (int i = 0; i < 20; ++i) SendMessage(wave, WM_KEYDOWN, VK_RIGHT, 0);
  EXPECT_EQ(Data().selEnd, (x0 + 122) * per);
  SendMessage(wave, WM_KEYUP, VK_SHIFT, 0);
  EXPECT_EQ(KeyDragState(), 0);
  EXPECT_EQ(Data().dragMode, 0);
  EXPECT_EQ(Data().selStart, x0 * per);
  // Shift with a selection acts as a right press at the pointer: near the end it grabs it.
  SendMessage(wave, WM_KEYDOWN, VK_SHIFT, 0);
  EXPECT_EQ(Data().dragMode, 1);
  EXPECT_EQ(Data().selStart, x0 * per) << "the end moves, the start stays";
  SendMessage(wave, WM_KEYUP, VK_SHIFT, 0);
  // Delete clears the selection of the active window.
  SendMessage(wave, WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_EQ(Data().selStart, -1);
  // Shift over the ruler moves the insert cursor.
  POINT r{10, 10};
  ClientToScreen(paste, &r);
  SetCursorPos(r.x, r.y);
  SendMessage(wave, WM_KEYDOWN, VK_SHIFT, 0);
  EXPECT_EQ(KeyDragState(), 1);
  const int cursor = Data().cursor;
  SendMessage(wave, WM_KEYDOWN, VK_RIGHT, 0);
  EXPECT_EQ(Data().cursor, cursor + 1);
  SendMessage(wave, WM_KEYUP, VK_SHIFT, 0);
  EXPECT_EQ(Data().dragMode, 0);
}

TEST_F(Navigate, TabGoesToTheLastMarkerBeyondTheView) {
  Open(20000, 1);
  {
    WaveLock data(wave, true);
    data->wave->markers.count = 3;
    data->wave->markers.position[0] = 500;
    data->wave->markers.position[1] = 9000;
    data->wave->markers.position[2] = 3000;
    data->viewStart = 1000;
  }
  SendMessage(wave, WM_KEYDOWN, VK_TAB, 0);
  EXPECT_EQ(Data().viewStart, 3000);
  WaveLock data(wave, true);
  data->wave->markers.count = 0;
}

TEST_F(Navigate, StripNoticesMoveTheViewByColumnsForMonoAndStereo) {
  for (int channels : {1, 2}) {
    Open(96000, channels);
    const WaveWindowData d0 = Data();
    const long per = (long)d0.scale * channels;
    const long v = StripOf(d0.strip)->end, b = v - 0;
    struct Case {
      UINT code;
      long a, view0, view, first;  // first: the strip's box afterwards, -1 not told
    };
    const Case cases[] = {
        {SCROLL_STEP_ON, 0, 0, 4 * per, 4},
        {SCROLL_STEP_BACK, 10, 10 * per, 6 * per, 6},
        {SCROLL_STEP_BACK, 0, 0, 0, -1},  // at the start nothing moves
        {SCROLL_PAGE_ON, 0, 0, (b / 2) * per, b / 2},
        {SCROLL_PAGE_BACK, b, b * per, (b - b / 2) * per, b - b / 2},
        {SCROLL_BOX_MOVED, 37, 0, 37 * per, -1},
        {999, 37, 0, 0, -1},
    };
    for (const Case& c : cases) {
      {
        WaveLock data(wave, true);
        data->viewStart = (int32_t)c.view0;
      }
      SendMessage(d0.strip, WM_COMMAND, STRIP_FIRST, -7);
      SendMessage(d0.strip, WM_COMMAND, STRIP_END, c.a + b);
      SendMessage(wave, WM_USER + 1, c.code, c.a);
      EXPECT_EQ(Data().viewStart, c.view) << channels << " " << c.code;
      EXPECT_EQ(StripOf(d0.strip)->first, c.first < 0 ? -7 : c.first) << channels << " " << c.code;
    }
    // The right edge sets the scale for the span; the left edge also moves the view.
    SendMessage(d0.strip, WM_COMMAND, STRIP_END, 600);
    SendMessage(wave, WM_USER + 1, SCROLL_RIGHT_EDGE, 0);
    const long w = d0.signalWidth;
    EXPECT_EQ(Data().scale, (600 * per + w * channels - 1) / (w * channels)) << channels;
    const WaveWindowData d1 = Data();
    const long per1 = (long)d1.scale * channels;
    SendMessage(d0.strip, WM_COMMAND, STRIP_END, 900);
    SendMessage(wave, WM_USER + 1, SCROLL_LEFT_EDGE, 300);
    EXPECT_EQ(Data().viewStart, 300 * per1) << channels;
    EXPECT_EQ(Data().scale, std::max(1L, (600 * per1 + w * channels - 1) / (w * channels))) << channels;
  }
}

TEST_F(Navigate, PictureOfADragInProgress) {
  Open(20000, 2);
  Mouse(signal, WM_LBUTTONDOWN, 60);
  Mouse(signal, WM_MOUSEMOVE, 200);
  Pump();
  EXPECT_TRUE(PfSaveWindowPng(wave, PicturePath("wave_drag_selection.png").c_str()));
  const QImage image = PfGrabWindow(signal);
  // Inside the selection the black pane is inverted to white.
  EXPECT_EQ(image.pixelColor(120 * image.width() / Data().signalWidth, 5).rgb() & 0xFFFFFF, 0xFFFFFFu);
  Mouse(signal, WM_LBUTTONUP, 200);
}
