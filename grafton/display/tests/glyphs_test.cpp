// Display data drawn with the music font into images and onto a PDF page:
// the ink of every glyph lies in the frame that the character tables give.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "display_support.h"
#include "test_kinds.h"

namespace {

struct Placed {
  UINT glyph;
  BYTE size;
  CRect frame;  // logical, normalised
};

// Glyphs of the test kind in rows of normal, grace and cue size: a notehead,
// a treble clef, a sharp, a quarter rest and a whole-measure digit.
std::vector<Placed> DrawGlyphs(CDC* dc) {
  const UINT glyphs[] = {207, 38, 35, 206, 52};
  std::vector<Placed> placed;
  for (BYTE size : {0, 1, 2}) {
    for (int i = 0; i < 5; ++i) {
      DCsvTestKind d;
      d.SetGlyph(glyphs[i]);
      if (size == 1) d.SetGrace(1);
      if (size == 2) d.SetCue(1);
      d.SetPosition(300 + i * 800, -(900 + size * 1300), 0, 0);
      d.SetPositionDirty(0);
      EXPECT_EQ(1, d.Draw(dc, CPoint(100, -100), 0, nullptr));
      EXPECT_EQ(0, d.FrameDirty());
      CRect f;
      d.GetFrame(0, &f, 0, 0, 0);
      f.OffsetRect(100, -100);
      f.NormalizeRect();
      EXPECT_FALSE(f.IsRectEmpty()) << glyphs[i];
      placed.push_back(Placed{glyphs[i], size, f});
    }
  }
  return placed;
}

// Any pixel the glyph touches, antialiased edges included.
bool Touched(const QImage& img, int x, int y) { return qGray(img.pixel(x, y)) < 250; }

// Every glyph's ink fills its frame to within a pixel on each side; no ink
// lies outside the frames.
// At screen resolution the antialiased edge of a small glyph may stop one
// pixel further inside its frame: slack is 2 there.
void CheckInk(const QImage& img, const std::vector<QRect>& frames, const std::vector<Placed>& placed,
              const std::string& what, int slack = 1) {
  QImage rest = img;
  for (size_t i = 0; i < frames.size(); ++i) {
    const QRect f = frames[i];
    const QRect around = f.adjusted(-4, -4, 4, 4);
    QRect ink;
    for (int y = around.top(); y <= around.bottom(); ++y)
      for (int x = around.left(); x <= around.right(); ++x)
        if (img.rect().contains(x, y) && Touched(img, x, y)) ink |= QRect(x, y, 1, 1);
    const std::string name =
        what + " glyph " + std::to_string(placed[i].glyph) + " size " + std::to_string(placed[i].size);
    ASSERT_FALSE(ink.isNull()) << name;
    EXPECT_NEAR(f.left(), ink.left(), slack) << name;
    EXPECT_NEAR(f.right(), ink.right(), slack) << name;
    EXPECT_NEAR(f.top(), ink.top(), slack) << name;
    EXPECT_NEAR(f.bottom(), ink.bottom(), slack) << name;
    for (int y = f.top() - 1; y <= f.bottom() + 1; ++y)
      for (int x = f.left() - 1; x <= f.right() + 1; ++x)
        if (rest.rect().contains(x, y)) rest.setPixel(x, y, qRgb(255, 255, 255));
  }
  EXPECT_EQ(0, InkIn(rest, rest.rect())) << what << ": ink outside the frames";
}

class GlyphTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    WriteProfile("\"Current Size\"=dword:ffffffe8\n");  // -24 pt, the normal size
  }
};

}  // namespace

TEST_F(GlyphTest, ThreeSizesIntoImagesAtTwoResolutions) {
  for (int dpi : {96, 300}) {
    TwipsSurface s(4400 * dpi / 1440, 4400 * dpi / 1440, dpi);
    MCMusicFont* font = MCMusicFont::GetMusicFont();
    font->SetExtentDirty(1, 4);
    font->UpdateFontMetrics(&s.dc);
    const UINT align = s.dc.GetTextAlign();
    const std::vector<Placed> placed = DrawGlyphs(&s.dc);
    EXPECT_EQ(align, s.dc.GetTextAlign()) << "the alignment is put back";
    std::vector<QRect> frames;
    for (const Placed& p : placed) frames.push_back(s.ToDevice(p.frame));
    const QImage& img = s.Image();
    img.save(QString::fromStdString(ArtifactPath("display-glyphs-" + std::to_string(dpi) + "dpi.png")));
    CheckInk(img, frames, placed, std::to_string(dpi) + " dpi", dpi < 150 ? 2 : 1);
    // Grace clefs are smaller than cue clefs, which are smaller than normal ones.
    EXPECT_LT(frames[6].height(), frames[11].height());
    EXPECT_LT(frames[11].height(), frames[1].height());
  }
}

TEST_F(GlyphTest, OnAPdfPage) {
  const int resolution = 150;
  std::vector<Placed> placed;
  const QImage page = PrintAndReadPdfPage("display-glyphs-pdf", DMPAPER_A5, false, resolution, [&](CDC* dc) {
    dc->SetBkMode(TRANSPARENT);
    MCMusicFont* font = MCMusicFont::GetMusicFont();
    font->SetExtentDirty(1, 4);
    font->UpdateFontMetrics(dc);
    placed = DrawGlyphs(dc);
  });
  ASSERT_FALSE(page.isNull());
  std::vector<QRect> frames;
  for (const Placed& p : placed) {
    frames.push_back(PagePixels(p.frame, resolution));
  }
  CheckInk(page.convertToFormat(QImage::Format_RGB32), frames, placed, "pdf");
}

// Pictures of single symbols: the glyph centred in a rectangle (layout
// units, y upward), the font as it was afterwards.
TEST_F(GlyphTest, DrawInRectCentresTheGlyph) {
  TwipsSurface s(96, 96, 96);
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  LOGFONT before;
  MCMusicFont::NoteMetrics nm;
  font->SaveLogFont(&before, &nm);
  const HGDIOBJ dcFont = ::GetCurrentObject(s.hdc, OBJ_FONT);
  const UINT align = s.dc.GetTextAlign();
  for (UINT glyph : {207u, 38u}) {
    DCsvTestKind d;
    d.SetGlyph(glyph);
    CRect rect(240, -240, 1200, -1200);  // pixels 16 to 80
    EXPECT_EQ(1, d.DrawInRect(&s.dc, &rect));
    const QImage& img = s.Image();
    img.save(QString::fromStdString(ArtifactPath("display-drawinrect-" + std::to_string(glyph) + ".png")));
    const QRect ink = InkBox(img);
    ASSERT_FALSE(ink.isNull());
    EXPECT_TRUE(QRect(15, 15, 66, 66).contains(ink)) << glyph;
    EXPECT_NEAR(48, ink.center().x(), 2) << glyph;
    EXPECT_NEAR(48, ink.center().y(), 2) << glyph;
    EXPECT_GT(ink.width(), 5) << glyph;
    EXPECT_EQ(0, d.FrameDirty());
    EXPECT_EQ(1, d.AssembleDirty());
    s.image.fill(Qt::white);
  }
  LOGFONT after;
  MCMusicFont::NoteMetrics nmAfter;
  font->SaveLogFont(&after, &nmAfter);
  EXPECT_EQ(before.lfHeight, after.lfHeight);
  EXPECT_EQ(nm.noteheadHeight, nmAfter.noteheadHeight);
  EXPECT_EQ(0, font->IsExtentDirty(1)) << "the grace and cue tables are not rebuilt at the picture's height";
  EXPECT_EQ(dcFont, ::GetCurrentObject(s.hdc, OBJ_FONT));
  EXPECT_EQ(align, s.dc.GetTextAlign());
}

TEST_F(GlyphTest, HiddenAndUnplacedData) {
  PixelSurface s(64, 64);
  DCsvTestKind d;
  d.SetHidden(1);
  EXPECT_EQ(128, d.Draw(&s.dc, CPoint(0, 0), 0, nullptr));
  EXPECT_TRUE(InkBox(s.Image()).isNull());
  // Shown greyed when hidden data is shown.
  TwipsSurface t(200, 200, 96);
  MCMusicFont::GetMusicFont()->UpdateFontMetrics(&t.dc);
  d.SetShowHidden(1);
  d.SetPosition(600, -1200, 0, 0);
  EXPECT_EQ(1, d.Draw(&t.dc, CPoint(0, 0), 0, nullptr));
  const QImage& img = t.Image();
  const QRect ink = InkBox(img);
  ASSERT_FALSE(ink.isNull());
  const QColor c = img.pixelColor(ink.center());
  const COLORREF grey = GetSysColor(COLOR_GRAYTEXT);
  EXPECT_NEAR(GetRValue(grey), c.red(), 40);
  EXPECT_NEAR(GetGValue(grey), c.green(), 40);
}
