// The time bar's counter: its size from the format's widest text, the time
// and unit labels it paints (checked by pixels of screenshots), repainting
// from its bitmap, and its settings kept from one start to the next.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <string>

#include "app/CTimeDisplay.h"
#include "document_support.h"
#include "interface/controls/MCTimeEdit.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/states/Preferences.h"
#include "platform/graphics_qt.h"
#include "platform/profile.h"
#include "platform/ui_qt.h"
#include "ui_support.h"

namespace {

using uitest::StartUi;

void Pump() { PfUiProcessPending(); }

class Bar : public CWnd {
 public:
  Bar() { CreateEx(0, AfxRegisterWndClass(0), "Time", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 400, 160, nullptr, 0); }
  ~Bar() override { DestroyWindow(); }
};

// Counts the times the display is drawn into its bitmap.
class CountedDisplay : public CTimeDisplay {
 public:
  int draws = 0;

 protected:
  void Draw(CDC* dc) override {
    ++draws;
    CTimeDisplay::Draw(dc);
  }
};

QImage Shot(CWnd& w, const std::string& name) {
  Pump();
  QImage image = PfGrabWindow(w.m_hWnd).convertToFormat(QImage::Format_RGB32);
  std::string dir = QCoreApplication::applicationDirPath().toStdString() + "/screenshots";
  QDir().mkpath(QString::fromStdString(dir));
  image.save(QString::fromStdString(dir + "/" + name + ".png"));
  return image;
}

// Pixels of a colour inside a rectangle.
int CountColour(const QImage& image, const CRect& r, COLORREF c) {
  const QRgb want = qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
  int n = 0;
  for (int y = std::max<int>(0, (int)r.top); y < r.bottom && y < image.height(); ++y)
    for (int x = std::max<int>(0, (int)r.left); x < r.right && x < image.width(); ++x) n += image.pixel(x, y) == want;
  return n;
}

// Pixels near a colour (text is smoothed at its edges).
int CountNear(const QImage& image, const CRect& r, COLORREF c) {
  int n = 0;
  for (int y = std::max<int>(0, (int)r.top); y < r.bottom && y < image.height(); ++y)
    for (int x = std::max<int>(0, (int)r.left); x < r.right && x < image.width(); ++x) {
      QRgb p = image.pixel(x, y);
      n += abs(qRed(p) - (int)GetRValue(c)) < 80 && abs(qGreen(p) - (int)GetGValue(c)) < 80 &&
           abs(qBlue(p) - (int)GetBValue(c)) < 80;
    }
  return n;
}

class TimeDisplay : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartUi(); }
  void SetUp() override {
    char pattern[] = "/tmp/timedisp-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    setenv("PF_PROFILE_DIR", dir.c_str(), 1);
    PfProfileTestReset();
    MCTime::SetGlobalPPQ(480);
    doc = new MCOpusDoc;
    ASSERT_TRUE(doc->OnNewDocument());
    doctest::Fill(*doc, 1, 8, 0);  // 4/4
    MCOpusDoc::SetActiveDoc(doc);
    bar = new Bar;
  }
  void TearDown() override {
    delete bar;
    Pump();
    MCOpusDoc::SetActiveDoc(nullptr);
    delete doc;
    PfProfileTestReset();
    unsetenv("PF_PROFILE_DIR");
    EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
  }
  MCTime At(int bar, int beat, int tick) {
    MCTime t(bar, beat, tick, 480);
    doc->GetSequence()->NormalizeTime(t);
    return t;
  }
  // The digit height of the default time font.
  int DigitHeight(CTimeDisplay& d) {
    CClientDC dc(d.m_hWnd);
    CFont* old = dc.SelectObject(d.GetTimeFont());
    TEXTMETRIC tm{};
    dc.GetTextMetrics(&tm);
    dc.SelectObject(old);
    return tm.tmAscent - tm.tmInternalLeading;
  }
  std::string dir;
  MCOpusDoc* doc = nullptr;
  Bar* bar = nullptr;
};

TEST_F(TimeDisplay, EachFormatShowsItsDigitsAndLabels) {
  struct Case {
    int format;
    bool labels;
  } cases[] = {{0, true}, {1, true}, {2, true}, {4, true}, {3, false}, {5, false}};
  for (const Case& c : cases) {
    CTimeDisplay display;
    ASSERT_EQ(display.Create(bar, WS_VISIBLE, 200), 1);
    display.SetTimeFormat(c.format);
    display.SetUnitsVisible(TRUE);
    display.RecalcLayout();
    if (c.format == 4) {
      MCTime clock(3725.5f);
      clock.SetMode(MCTime::kClock);
      display.SetTime(clock, TRUE);
    } else {
      display.SetTime(At(2, 1, 240), TRUE);
    }
    QImage image = Shot(display, "time_display_format" + std::to_string(c.format));
    CRect client;
    display.GetClientRect(&client);
    ASSERT_EQ(image.width(), client.Width());
    // Black inside the sunken edge, red digits over the time, yellow labels under it.
    const CRect& digits = display.GetTimeRect();
    const CRect& units = display.GetUnitsRect();
    EXPECT_GT(CountColour(image, CRect(2, 2, client.right - 2, client.bottom - 2), RGB(0, 0, 0)),
              client.Width() * client.Height() / 3)
        << c.format;
    EXPECT_GT(CountColour(image, digits, RGB(255, 0, 0)), 40) << c.format;
    EXPECT_EQ(CountColour(image, units, RGB(255, 0, 0)), 0) << c.format;
    // No digit is cut off by the edge: the margins beside the time stay clear.
    EXPECT_EQ(CountNear(image, CRect(0, 0, digits.left - 1, client.bottom), RGB(255, 0, 0)), 0) << c.format;
    EXPECT_EQ(CountNear(image, CRect(digits.right + 1, 0, client.right, client.bottom), RGB(255, 0, 0)), 0) << c.format;
    CRect labels(units.left - 4, units.top - 2, units.right + 4, units.bottom + 4);
    if (c.labels)
      EXPECT_GT(CountNear(image, labels, RGB(255, 255, 0)), 10) << c.format;
    else
      EXPECT_EQ(CountNear(image, CRect(0, 0, client.right, client.bottom), RGB(255, 255, 0)), 0) << c.format;
  }
}

TEST_F(TimeDisplay, SizeFollowsTheFormatAndTheUnitsLine) {
  CTimeDisplay display;
  ASSERT_EQ(display.Create(bar, WS_VISIBLE, 200), 1);
  display.SetUnitsVisible(FALSE);
  int widths[6];
  for (int f = 0; f < 6; ++f) {
    display.SetTimeFormat(f);
    display.RecalcLayout();
    CRect r;
    display.GetWindowRect(&r);
    widths[f] = r.Width();
    // Hidden units: the digits and 6 pixels on every side.
    EXPECT_EQ(r.Height(), DigitHeight(display) + 12) << f;
    EXPECT_EQ(display.GetTimeRect().TopLeft(), CPoint(6, 6));
    EXPECT_EQ(r.Width(), display.GetTimeRect().Width() + 12);
  }
  // Formats without a text of their own size for "000000"; quarters and
  // clock times for their own widest text.
  EXPECT_LT(widths[3], widths[5]);
  EXPECT_GT(widths[4], widths[0]);
  EXPECT_LT(widths[0], widths[1]);
  EXPECT_LT(widths[3], widths[1]);
  // The units line adds its own height and a gap, narrowed at both ends.
  display.SetTimeFormat(1);
  display.SetUnitsVisible(TRUE);
  display.RecalcLayout();
  CRect r;
  display.GetWindowRect(&r);
  const CRect& t = display.GetTimeRect();
  const CRect& u = display.GetUnitsRect();
  EXPECT_EQ(u.top, t.bottom + 6);
  EXPECT_GT(u.left, t.left);
  EXPECT_EQ(u.left - t.left, t.right - u.right);
  EXPECT_EQ(r.Height(), u.bottom + 6);
}

TEST_F(TimeDisplay, RepaintsFromItsBitmapUntilSomethingChanges) {
  CountedDisplay display;
  ASSERT_EQ(display.Create(bar, WS_VISIBLE, 200), 1);
  display.SetTimeFormat(1);
  display.RecalcLayout();
  display.SetTime(At(0, 0, 0), TRUE);
  Pump();
  const int first = display.draws;
  EXPECT_GE(first, 1);
  QImage before = Shot(display, "time_display_before");
  // Covered and uncovered: painted again from the bitmap.
  display.Invalidate();
  display.UpdateWindow();
  Pump();
  EXPECT_EQ(display.draws, first);
  EXPECT_EQ(Shot(display, "time_display_again"), before);
  // A new time is drawn at once.
  display.SetTime(At(6, 3, 120), TRUE);
  EXPECT_EQ(display.draws, first + 1);
  EXPECT_NE(Shot(display, "time_display_after"), before);
  // A colour change is drawn at the next paint; a resize drops the bitmap.
  display.SetTimeColor(RGB(0, 255, 0));
  EXPECT_TRUE(display.NeedsRedraw());
  display.Invalidate();
  Pump();
  EXPECT_EQ(display.draws, first + 2);
  EXPECT_GT(CountColour(Shot(display, "time_display_green"), display.GetTimeRect(), RGB(0, 255, 0)), 40);
  display.SetWindowPos(nullptr, 0, 0, 300, 60, SWP_NOMOVE | SWP_NOZORDER);
  Pump();
  EXPECT_EQ(display.draws, first + 3);
}

TEST_F(TimeDisplay, ColoursFormatAndFontsAreTheNextStartsDefaults) {
  {
    CTimeDisplay display;
    EXPECT_EQ(display.GetBackgroundColor(), RGB(0, 0, 0));
    EXPECT_EQ(display.GetTimeColor(), RGB(255, 0, 0));
    EXPECT_EQ(display.GetUnitsColor(), RGB(255, 255, 0));
    EXPECT_EQ(display.GetTimeFormat(), MCTimeEdit::s_nFormat);
    EXPECT_FALSE(display.GetUnitsVisible());
    LOGFONT lf{};
    ASSERT_NE(display.GetTimeFont(), nullptr);
    display.GetTimeFont()->GetLogFont(&lf);
    EXPECT_EQ(lf.lfHeight, -21);
    EXPECT_STREQ(lf.lfFaceName, "Arial");
    display.SetBackgroundColor(RGB(0, 0, 64));
    display.SetTimeColor(RGB(0, 255, 0));
    display.SetUnitsColor(RGB(255, 255, 255));
    display.SetTimeFormat(4);
    display.SetUnitsVisible(TRUE);
    LOGFONT big{};
    big.lfHeight = -30;
    big.lfWeight = 700;
    strcpy(big.lfFaceName, "Liberation Mono");
    auto* font = new CFont;
    ASSERT_TRUE(font->CreateFontIndirect(&big));
    display.SetTimeFont(font);
  }
  CTimeDisplay next;
  EXPECT_EQ(next.GetBackgroundColor(), RGB(0, 0, 64));
  EXPECT_EQ(next.GetTimeColor(), RGB(0, 255, 0));
  EXPECT_EQ(next.GetUnitsColor(), RGB(255, 255, 255));
  EXPECT_EQ(next.GetTimeFormat(), 4);
  EXPECT_TRUE(next.GetUnitsVisible());
  LOGFONT lf{};
  next.GetTimeFont()->GetLogFont(&lf);
  EXPECT_EQ(lf.lfHeight, -30);
  EXPECT_EQ(lf.lfWeight, 700);
  EXPECT_STREQ(lf.lfFaceName, "Liberation Mono");
  // No font at all: the window is only its margins and nothing is drawn.
  next.SetTimeFont(nullptr);
  next.SetUnitsFont(nullptr);
  ASSERT_EQ(next.Create(bar, WS_VISIBLE, 201), 1);
  next.RecalcLayout();
  CRect r;
  next.GetWindowRect(&r);
  EXPECT_EQ(r.Width(), 12);
  next.SetTime(At(1, 0, 0), TRUE);
  Pump();
}

}  // namespace
