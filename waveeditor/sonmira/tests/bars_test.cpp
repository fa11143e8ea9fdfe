// The tool bars: LED time fields in each format, the level meter, the
// format display, the buttons of each kind and pictures of the bars.
#include <QImage>
#include <algorithm>
#include <string>
#include <vector>

#include "sonmira/bars.h"
#include "sonmira/controls.h"
#include "support.h"

namespace {

// The glyphs of a field as text: digits, ':' narrow and '.' wide separators.
std::string LedField(long rate, long value, int format) {
  const int old = Ed().timeFormat;
  Ed().timeFormat = format;
  std::string text;
  for (const LedGlyph& g : LedLayout(rate, value, 0, nullptr))
    text += g.glyph == 10 ? ':' : g.glyph == 11 ? '.' : (char)('0' + g.glyph);
  Ed().timeFormat = old;
  return text;
}

COLORREF BarAt(const QImage& image, int width, int x, int y) {
  const double scale = image.width() / (double)width;
  const QRgb c = image.pixel((int)(x * scale + scale / 2), (int)(y * scale + scale / 2));
  return RGB(qRed(c), qGreen(c), qBlue(c));
}

bool AnyLitIn(const QImage& image, int width, int x0, int y0, int x1, int y1) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (BarAt(image, width, x, y) == RGB(0, 255, 0)) return true;
  return false;
}

}  // namespace

TEST(LedDigits, EachTimeFormat) {
  EnsureUi();
  Ed() = EditorState();
  struct Case {
    int format, tempo, beats, tics, frames;
    long rate, value;
    const char* shows;
  };
  const Case cases[] = {
      {kTimeClock, 120, 4, 24, 29, -1, 1234567, "20:34.567"},
      {kTimeSmpte, 120, 4, 24, 25, -1, 1234567, "20:34.14.1"},
      {kTimeBeats, 120, 4, 24, 29, -1, 2500, "001:01.00"},
      {kTimeBeats, 120, 4, 24, 29, -1, 2750, "001:01.12"},
      // Samples times the channels: 44100 positions a second at 22050 stereo.
      {kTimeClock, 120, 4, 24, 29, 44100, 66150, "00:01.500"},
      {kTimeClock, 120, 4, 24, 29, 0, 66150, "00:00.000"},
      {kTimeSamples, 120, 4, 24, 29, 44100, 12345, "12345"},
      // A tempo of 0 or so fast that a beat is under a millisecond shows
      // zeros: the divisions are guarded.
      {kTimeBeats, 0, 4, 24, 29, -1, 2500, "000:00.00"},
      {kTimeBeats, 70000, 4, 24, 29, -1, 2500, "000:00.00"},
      {kTimeBeats, 120, 0, 24, 29, -1, 2500, "000:00.00"},
  };
  for (const Case& c : cases) {
    Ed().tempo = c.tempo;
    Ed().beats = c.beats;
    Ed().tics = c.tics;
    Ed().smpteFrames = c.frames;
    EXPECT_EQ(LedField(c.rate, c.value, c.format), c.shows) << c.format << " " << c.value << " tempo " << c.tempo;
  }
  // Samples are right-aligned in a 72-pixel field; times have fixed places.
  Ed().timeFormat = kTimeSamples;
  std::vector<LedGlyph> glyphs = LedLayout(1, 12345, 100, nullptr);
  ASSERT_EQ(glyphs.size(), 5u);
  EXPECT_EQ(glyphs.front().x, 100 + 72 - 45);
  EXPECT_EQ(glyphs.back().x, 100 + 72 - 9);
  Ed().timeFormat = kTimeSmpte;
  glyphs = LedLayout(-1, 1234567, 0, nullptr);
  EXPECT_EQ(glyphs.back().x, 63);
  EXPECT_EQ(glyphs[2].x, 18);
  EXPECT_EQ(glyphs[5].x, 39);
}

TEST(LevelMeter, LitSegmentsForLevels) {
  struct Case {
    long level, full;
    int lit;
  };
  const Case cases[] = {{0, 32767, 0},  {1, 32767, 1}, {32767, 32767, 13}, {16384, 32767, 7}, {40000, 32767, 13},
                        {-5, 32767, 0}, {100, 0, 0},   {127, 127, 13},     {9, 127, 1},       {10, 127, 2}};
  for (const Case& c : cases) EXPECT_EQ(LitSegments(c.level, c.full), c.lit) << c.level << "/" << c.full;
}

TEST(Bars, FormatDisplayMeterButtonsAndPictures) {
  const std::string dir = FreshFolder("bars");
  EditorRun run;
  ASSERT_EQ(run.started, 1);
  SendMessage(Ed().frame, WM_COMMAND, 371, 0);  // the middle bar too
  MoveWindow(Ed().frame, 0, 0, 760, 560, TRUE);
  Pump();
  HWND top = Ed().bars[0], bottom = Ed().bars[2];
  ASSERT_TRUE(top && Ed().bars[1] && bottom);
  RECT rc;
  GetClientRect(top, &rc);
  // No child: 11025 unlit and the no-format lamps.
  QImage image = PfGrabWindow(top);
  EXPECT_FALSE(AnyLitIn(image, rc.right, 229, 16, 229 + 42, 25));
  const COLORREF noFormatLamp = BarAt(image, rc.right, 191, 20);

  OpenFiles({WriteWave(dir + "/bars.wav", 44100, 2, 44100)});
  Pump();
  image = PfGrabWindow(top);
  EXPECT_TRUE(AnyLitIn(image, rc.right, 229, 16, 229 + 42, 25));
  EXPECT_NE(BarAt(image, rc.right, 191, 20), noFormatLamp);
  // The wave kind: edit buttons shown, track buttons hidden; play on, stop off.
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(top, 201)));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(top, 230)));
  EXPECT_TRUE(ButtonOf(GetDlgItem(bottom, 151))->enabled);
  EXPECT_TRUE(ButtonOf(GetDlgItem(bottom, 150))->enabled);
  EXPECT_FALSE(ButtonOf(GetDlgItem(bottom, 154))->enabled);
  EXPECT_EQ(ButtonOf(GetDlgItem(bottom, 361))->face, 62);
  // The level meter: the left row full, the right row a third.
  PositionRecord record;
  record.rate = 44100;
  record.channels = 2;
  record.fullScale = 32767;
  record.left = 32767;
  record.right = 10923;
  record.position = 88200;
  DrawCounter(nullptr, &record);
  GetClientRect(bottom, &rc);
  image = PfGrabWindow(bottom);
  EXPECT_EQ(BarAt(image, rc.right, 145 + 4 * 12, 52), grp_BrushColour(800));
  EXPECT_EQ(BarAt(image, rc.right, 145 + 4 * 0, 60), grp_BrushColour(804));
  EXPECT_EQ(BarAt(image, rc.right, 145 + 4 * 4, 60), grp_BrushColour(804));
  EXPECT_EQ(BarAt(image, rc.right, 145 + 4 * 5, 60), grp_BrushColour(806));
  EXPECT_EQ(BarAt(image, rc.right, 145 + 4 * 12, 60), grp_BrushColour(802));
  EXPECT_TRUE(image.save(QString::fromStdString(PicturePath("sonmira_bars_bottom.png"))));
  EXPECT_TRUE(PfGrabWindow(Ed().frame).save(QString::fromStdString(PicturePath("sonmira_bars_wave.png"))));
  // The composition kind swaps the buttons.
  OpenComposerWindow(SW_SHOWNORMAL);
  Pump();
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(top, 201)));
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(top, 230)));
  EXPECT_FALSE(ButtonOf(GetDlgItem(bottom, 150))->enabled);
  EXPECT_EQ(ButtonOf(GetDlgItem(bottom, 361))->face, 63);
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(Ed().bars[1], 761)));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(Ed().bars[1], 320)));
}

// The time fields read at a glance: unlit segments are far fainter than lit
// ones, so a 1 does not look like an 8.
TEST(Bars, LedDigitsLitAndUnlitSegmentsContrast) {
  const std::string dir = FreshFolder("led");
  EditorRun run;
  ASSERT_EQ(run.started, 1);
  MoveWindow(Ed().frame, 0, 0, 760, 560, TRUE);
  Ed().timeFormat = kTimeSamples;
  OpenFiles({WriteWave(dir + "/led.wav", 11025, 1, 11025)});
  Pump();
  HWND bottom = Ed().bars[2];
  ASSERT_TRUE(bottom);
  InvalidateRect(bottom, nullptr, TRUE);
  Pump();
  RECT rc;
  GetClientRect(bottom, &rc);
  const QImage image = PfGrabWindow(bottom);
  // The selection start field at 219, 50 shows 0 (segment g unlit); it is
  // in view at either screen scale.
  int lit = 0, brightestUnlit = 0;
  for (int y = 50; y < 63; ++y)
    for (int x = 219; x < 291; ++x) {
      const COLORREF c = BarAt(image, rc.right, x, y);
      if (GetRValue(c) || GetBValue(c)) continue;  // not the green of a segment
      const int g = GetGValue(c);
      if (g == 255)
        ++lit;
      else if (g > 0)
        brightestUnlit = std::max(brightestUnlit, g);
    }
  EXPECT_GT(lit, 0);
  ASSERT_GT(brightestUnlit, 0) << "unlit segments still hint at the cells";
  EXPECT_GE(255 / brightestUnlit, 8) << "lit 255 against unlit " << brightestUnlit;
  EXPECT_TRUE(image.save(QString::fromStdString(PicturePath("sonmira_led_digits.png"))));
}
