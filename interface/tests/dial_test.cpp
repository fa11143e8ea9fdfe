// The knob and the fader: values from angles and positions and back, their
// drags and notifications, and what they draw.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QImage>
#include <vector>

#include "interface/controls/MCDial.h"
#include "interface/controls/MCMarquee.h"
#include "platform/graphics_qt.h"
#include "platform/ui_qt.h"
#include "ui_support.h"

namespace dial_test {

namespace {

using uitest::StartUi;

// A window that keeps the notification codes its children send.
class Host : public CWnd {
 public:
  // WS_VISIBLE matters because a child of a hidden parent counts as hidden, whatever its own style
  // says.
  Host() { CreateEx(0, AfxRegisterWndClass(0), "Controls", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 200, 120, nullptr, 0); }
  // The window is closed while the object is still a Host. Tests declare the Host before their
  // controls, so it is destroyed after them.
  ~Host() override { DestroyWindow(); }
  // The high word holds the notification code. The control id in the low word is dropped, so codes
  // from different children would land in one list in order of arrival.
  BOOL OnCommand(WPARAM wParam, LPARAM) override {
    codes.push_back((int)HIWORD(wParam));
    return TRUE;
  }
  std::vector<int> codes;
};

// SendMessage returns after the control has handled the message, so a test can check the result on
// the next line. Each coordinate is packed into 16 bits, so a y of -2000 survives only if the
// receiver reads it as signed.
void Mouse(CWnd& w, UINT message, int x, int y) {
  w.SendMessage(message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
}

// Compares only the area both images share; a difference in size adds nothing to the count.
int Differs(const QImage& a, const QImage& b) {
  int n = 0;
  for (int y = 0; y < a.height() && y < b.height(); ++y)
    for (int x = 0; x < a.width() && x < b.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

class Controls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartUi(); }
};

TEST_F(Controls, DialValuesAnglesAndPoints) {
  MCDial dial;
  EXPECT_DOUBLE_EQ(dial.GetValue(), 0.0);
  dial.SetValue(0.5);
  // The scale runs from 30 to 330 degrees, so 0.5 gives 30 + 0.5 * 300 = 180.
  EXPECT_EQ(dial.GetAngle(), 180);
  dial.SetValue(-3);
  // Values below the range stop at its lower end instead of turning past it.
  EXPECT_EQ(dial.GetAngle(), 30);
  dial.SetMode(1);
  struct Case {
    double set;
    int angle;
    double shown;
  } bipolar[] = {{0, 180, 0}, {2, 330, 1}, {-1, 30, -1}, {-5, 30, -1}, {0.5, 255, 0.5}};
  // In mode 1 zero sits at 180 and each side spans 150 degrees: 0.5 gives 180 + 75 = 255.
  // Out-of-range input is cut before it is stored, so 2 reads back as 1.
  for (const Case& c : bipolar) {
    dial.SetValue(c.set);
    EXPECT_EQ(dial.GetAngle(), c.angle) << c.set;
    EXPECT_DOUBLE_EQ(dial.GetValue(), c.shown) << c.set;
  }
  dial.SetMode(7);
  EXPECT_DOUBLE_EQ(dial.GetValue(), 0.0);
  // The angle was 255 after the last bipolar case, so 30 below shows that a mode without a scale
  // sends the knob to its lower end and does not merely ignore the value.
  dial.SetValue(0.9);
  EXPECT_EQ(dial.GetAngle(), 30);
}

TEST_F(Controls, DialTurnsByDragAndKeepsItsRange) {
  Host host;
  MCDial dial;
  ASSERT_TRUE(dial.Create(WS_VISIBLE, CRect(10, 10, 50, 50), &host, 7));
  dial.SetValue(0.5);
  Mouse(dial, WM_LBUTTONDOWN, 20, 20);
  Mouse(dial, WM_MOUSEMOVE, 30, 25);  // 10 right, 5 down
  // This fits 2 degrees per pixel, with right counting up and down counting back: 180 + 2 * (10 -
  // 5) = 190.
  EXPECT_EQ(dial.GetAngle(), 190);
  Mouse(dial, WM_LBUTTONUP, 30, 25);
  // Button down, move and button up give three codes, with a different one closing the drag. The
  // comparison is exact, so one additional notification would fail it.
  EXPECT_EQ(host.codes, (std::vector<int>{0x3080, 0x3080, 0x3081}));
  dial.SetConstraint(2);
  Mouse(dial, WM_LBUTTONDOWN, 20, 20);
  Mouse(dial, WM_MOUSEMOVE, 30, 25);
  // The drag starts from the 190 left by the first one, and 5 pixels down take off 10 degrees. The
  // 10 pixels to the right would have added 20.
  EXPECT_EQ(dial.GetAngle(), 180) << "only the vertical 5 pixels count";
  Mouse(dial, WM_MOUSEMOVE, 30, 500);
  // A long drag stops at the end of the range instead of wrapping round to the other side.
  EXPECT_EQ(dial.GetAngle(), 30);
  Mouse(dial, WM_MOUSEMOVE, 30, -2000);
  EXPECT_EQ(dial.GetAngle(), 330);
  Mouse(dial, WM_LBUTTONUP, 30, -2000);
  // Moves after the drag ended turn nothing.
  Mouse(dial, WM_MOUSEMOVE, 30, 900);
  // A move down to 900 would have brought the knob back to 30 had the drag still been active.
  EXPECT_EQ(dial.GetAngle(), 330);

  // A double click without a sticky angle stays inside the range.
  host.codes.clear();
  Mouse(dial, WM_LBUTTONDBLCLK, 20, 20);
  EXPECT_EQ(dial.GetAngle(), 30);
  // A double click is a complete change in itself: it sends the closing code once, with no 0x3080
  // before it.
  EXPECT_EQ(host.codes, (std::vector<int>{0x3081}));
  dial.SetStickyAngle(400, 0);
  Mouse(dial, WM_LBUTTONDBLCLK, 20, 20);
  // A sticky angle beyond the range is pulled to the nearest end, here from 400 to 330.
  EXPECT_EQ(dial.GetAngle(), 330);
  dial.SetStickyAngle(180, 0);
  Mouse(dial, WM_LBUTTONDBLCLK, 20, 20);
  EXPECT_EQ(dial.GetAngle(), 180);
  dial.DestroyWindow();
}

TEST_F(Controls, DialDrawsItsIndicatorWhereTheAnglePoints) {
  Host host;
  MCDial dial;
  ASSERT_TRUE(dial.Create(WS_VISIBLE, CRect(10, 10, 30, 30), &host, 7));
  dial.SetIndicator(5, RGB(255, 0, 0));
  dial.SetValue(0.5);  // straight up
  // The window has to paint before it is grabbed, or the picture would not show the new value.
  PfUiProcessPending();
  CRect r;
  dial.GetWindowRect(&r);
  EXPECT_EQ(r.Width(), 40) << "sized to the library's knob";
  // The library's face rectangle is 34 pixels wide: radius 17 - (5 + 3) = 9.
  EXPECT_EQ(dial.Angle2XY(180), CPoint(0, -9));
  // Angles run clockwise from straight down, so 30 points to the lower left. As y grows downwards,
  // x is negative and y positive there.
  EXPECT_EQ(dial.Angle2XY(30).x < 0, true);
  EXPECT_EQ(dial.Angle2XY(30).y > 0, true);
  EXPECT_EQ(dial.Angle2XY(330).x > 0, true);
  QImage up = PfGrabWindow(dial.m_hWnd);
  ASSERT_FALSE(up.isNull());
  // The centre (20, 20) plus Angle2XY(180), which is (0, -9), gives this pixel.
  EXPECT_EQ(up.pixelColor(20, 11), QColor(255, 0, 0)) << "the dot above the centre";
  dial.SetValue(1.0);
  PfUiProcessPending();
  QImage right = PfGrabWindow(dial.m_hWnd);
  EXPECT_NE(right.pixelColor(20, 11), QColor(255, 0, 0));
  // 330 degrees: lower right of the centre (20, 20).
  const CPoint tip = CPoint(20, 20) + dial.Angle2XY(330);
  EXPECT_EQ(right.pixelColor(tip.x, tip.y), QColor(255, 0, 0));
  // The enlarged pictures are for looking at; no check reads them.
  up.scaled(160, 160).save(uitest::Artifact("dial_up.png").c_str());
  right.scaled(160, 160).save(uitest::Artifact("dial_max.png").c_str());
  dial.DestroyWindow();
}

TEST_F(Controls, SliderValuesFromPositionsAndBack) {
  Host host;
  MCSlider slider;
  slider.SetValue(0.25);  // before any window or picture: kept for the first paint
  EXPECT_DOUBLE_EQ(slider.GetValue(), 0.25);
  ASSERT_TRUE(slider.Create(WS_VISIBLE, CRect(100, 10, 110, 20), &host, 9));
  slider.SetValue(0.0);
  // Setting a value does not place the thumb, because its position depends on picture sizes that
  // are chosen at the first paint.
  EXPECT_FALSE(slider.IsPositioned());
  PfUiProcessPending();  // the first paint chooses the pictures and places the thumb
  ASSERT_TRUE(slider.IsPositioned());
  CRect r;
  slider.GetWindowRect(&r);
  // The 10 by 10 rectangle passed to Create is replaced by the size of the groove picture.
  EXPECT_EQ(r.Size(), CSize(24, 64));
  EXPECT_EQ(slider.GetThumbPos(), CPoint(4, 0)) << "value 0 at the top of the groove";
  // Track 0..63, thumb 15 high, hot spot 7 down: values run from y 7 to y 55.
  struct Case {
    int y;
    double value;
  } cases[] = {{7, 0}, {55, 1}, {31, 0.5}, {0, 0}, {200, 1}, {-50, 0}};
  // The value is (y - 7) / 48, so y 31 gives 24 / 48 = 0.5. Positions off the groove stop at 0 or
  // 1.
  for (const Case& c : cases) {
    CPoint p(10, c.y);
    EXPECT_DOUBLE_EQ(slider.XY2Value(p), c.value) << c.y;
  }
  // TRUE asks for the thumb's top left corner and FALSE for its hot spot, which lies 7 right and 7
  // down: (4, 48) against (11, 55).
  EXPECT_EQ(slider.Value2XY(1.0, TRUE), CPoint(4, 48));
  EXPECT_EQ(slider.Value2XY(1.0, FALSE), CPoint(11, 55));
  Mouse(slider, WM_LBUTTONDOWN, 10, 200);
  EXPECT_DOUBLE_EQ(slider.GetValue(), 1.0) << "a click below the groove";
  Mouse(slider, WM_MOUSEMOVE, 10, 31);
  EXPECT_DOUBLE_EQ(slider.GetValue(), 0.5);
  Mouse(slider, WM_LBUTTONUP, 10, 31);
  EXPECT_EQ(host.codes, (std::vector<int>{0x3090, 0x3090, 0x3091}));
  slider.SetValue(1.5);
  // SetValue does not cut to 0..1 as the mouse does. The thumb follows the same scale past the
  // end: 1.5 * 48 = 72.
  EXPECT_DOUBLE_EQ(slider.GetValue(), 1.5);
  EXPECT_EQ(slider.GetThumbPos(), CPoint(4, 72)) << "past the groove's end";
  Mouse(slider, WM_LBUTTONDOWN, 10, 40);
  // A click after such a value must bring it back into the range; the exact result is left open
  // here.
  EXPECT_GE(slider.GetValue(), 0.0);
  EXPECT_LE(slider.GetValue(), 1.0);
  Mouse(slider, WM_LBUTTONUP, 10, 40);

  // Horizontal and other modes.
  slider.SetMode(1);
  EXPECT_EQ(slider.Value2XY(1.0, TRUE), CPoint(5, 0));
  slider.SetMode(4);
  CPoint p(10, 10);
  // A mode that is neither vertical nor horizontal has no axis to measure along, so both
  // conversions return zero.
  EXPECT_DOUBLE_EQ(slider.XY2Value(p), 0.0);
  EXPECT_EQ(slider.Value2XY(0.7, FALSE), CPoint(0, 0));
  slider.SetMode(0);
  slider.DestroyWindow();
}

TEST_F(Controls, SliderThumbMovesInTheScreenshot) {
  Host host;
  MCSlider slider;
  ASSERT_TRUE(slider.Create(WS_VISIBLE, CRect(100, 10, 124, 74), &host, 9));
  slider.SetValue(0.0);
  PfUiProcessPending();
  QImage top = PfGrabWindow(slider.m_hWnd);
  slider.SetValue(1.0);
  PfUiProcessPending();
  QImage bottom = PfGrabWindow(slider.m_hWnd);
  ASSERT_FALSE(top.isNull());
  // The thumb's middle line is black at its row; the groove is black only between x 11 and 12.
  EXPECT_EQ(top.pixelColor(6, 7), QColor(0, 0, 0));
  // Column 6 lies outside the groove, so black there can only come from the thumb, whose middle
  // line moves from row 7 to row 7 + 48 = 55.
  EXPECT_NE(bottom.pixelColor(6, 7), QColor(0, 0, 0));
  EXPECT_EQ(bottom.pixelColor(6, 55), QColor(0, 0, 0));
  EXPECT_GT(Differs(top, bottom), 100);
  top.scaled(96, 256).save(uitest::Artifact("slider_top.png").c_str());
  bottom.scaled(96, 256).save(uitest::Artifact("slider_bottom.png").c_str());
  slider.DestroyWindow();
}

// A marquee that counts its hooks.
class CountingMarquee : public MCMarquee {
 public:
  int starts = 0, wraps = 0;

 protected:
  void OnTextStart() override { ++starts; }
  void OnTextWrapped() override { ++wraps; }
};

TEST_F(Controls, MarqueeScrollsByItsDeltaAndRepeatsWithAGap) {
  Host host;
  CountingMarquee m;
  ASSERT_TRUE(m.Create("ABC", WS_VISIBLE, CRect(0, 0, 60, 20), &host, 3));
  // Before the first step there is no text yet, and its right end waits at the strip's right edge.
  EXPECT_EQ(m.GetRight(), 60);
  m.OnScrollMarquee();
  EXPECT_EQ(m.GetLeft(), 59) << "one pixel a step";
  // Characters are added one at a time, each when the right end has moved inside the strip. The
  // step from 60 to 59 makes room for the first.
  EXPECT_EQ(m.GetVisibleText(), "A");
  EXPECT_EQ(m.starts, 1);
  const int afterA = m.GetRight();
  EXPECT_GT(afterA, 60) << "the character is appended past the edge";
  // Nothing more is appended while the right end is beyond the strip.
  m.OnScrollMarquee();
  EXPECT_EQ(m.GetVisibleText(), "A");
  m.SetScrollDelta(3);
  const int left = m.GetLeft();
  m.OnScrollMarquee();
  EXPECT_EQ(m.GetLeft(), left - 3);
  // Run until the text has wrapped and come back after its gap.
  for (int i = 0; i < 200; ++i) m.OnScrollMarquee();
  EXPECT_GE(m.wraps, 1);
  EXPECT_GE(m.starts, 2);
  const CString visible = m.GetVisibleText();
  EXPECT_NE(visible.Find(' '), -1) << "a gap of blanks between repetitions";
  EXPECT_LE(m.GetLeft(), 0);
  // The first visible character still reaches into the window.
  EXPECT_GE(m.GetLeft() + 20, 0);
  m.DestroyWindow();

  MCMarquee empty;
  ASSERT_TRUE(empty.Create("", WS_VISIBLE, CRect(0, 0, 30, 20), &host, 4));
  for (int i = 0; i < 100; ++i) empty.OnScrollMarquee();
  // SpanIncluding returns the leading run of blanks, which equals the whole string only if nothing
  // else is in it.
  EXPECT_EQ(empty.GetVisibleText().SpanIncluding(" "), empty.GetVisibleText()) << "blanks only";
  empty.DestroyWindow();
}

TEST_F(Controls, MarqueeDrawsTextOverItsPicture) {
  Host host;
  MCBitmap picture;
  ASSERT_TRUE(picture.Create(CSize(120, 24), 8));
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 120; ++x) *picture.GetPixelAddress(x, y) = (BYTE)(x * 2);  // a grey ramp
  MCMarquee m;
  ASSERT_TRUE(m.Create("Welcome", WS_VISIBLE, CRect(0, 0, 120, 24), &host, 3));
  m.SetBackground(&picture, CRect(0, 0, 120, 24));
  m.SetTextColor(RGB(255, 0, 0));
  m.SetScrollDelta(2);
  ASSERT_TRUE(m.StartScrolling(100000));  // stepped by hand below
  // Forty steps of 2 move the start of the text from 120 to 40, which leaves the left part of the
  // picture uncovered.
  for (int i = 0; i < 40; ++i) m.OnScrollMarquee();
  PfUiProcessPending();
  QImage shot = PfGrabWindow(m.m_hWnd);
  ASSERT_FALSE(shot.isNull());
  int red = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      red += shot.pixelColor(x, y).red() > 200 && shot.pixelColor(x, y).green() < 80;
  // The ramp has equal red and green, so none of its pixels can pass both limits; the margins let
  // blended letter edges count.
  EXPECT_GT(red, 10) << "the text is drawn";
  // The ramp stores x * 2, so column 2 must show grey 4 and column 110 grey 220.
  EXPECT_EQ(shot.pixelColor(2, 1), QColor(4, 4, 4)) << "over the picture";
  EXPECT_EQ(shot.pixelColor(110, 1), QColor(220, 220, 220));
  shot.scaled(480, 96).save(uitest::Artifact("marquee.png").c_str());
  m.StopScrolling();
  m.DestroyWindow();
}

}  // namespace

}  // namespace dial_test
