// The spanners drawn together: every glyph they write has ink in the music
// font; a two-system sheet with every kind crossing the break, into images
// at 96 and 300 dpi and onto a PDF page read back with pdftoppm; solid
// curves are filled crescents, dashed ones dotted.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "grafton/DCsvGlissando.h"
#include "grafton/DCsvPedal.h"
#include "grafton/DCsvSlur.h"
#include "grafton/DCsvTie.h"
#include "grafton/DCsvTranspose.h"
#include "grafton/DCsvTrill.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "spanner_support.h"

namespace spanner_pictures_test {

namespace {

// Draws laid-out spanners and looks for ink where their positions say it must be. The fixture adds
// notes and spanners to both staves, runs the layout once and keeps pointers to the spanners.
// DrawAll paints the score on a given device context and returns one expected area per spanner
// piece, in twips; Check turns these into pixels through a mapping passed by the test, so images
// and a PDF page share the same drawing and checks. InkedSamples follows a curve to tell solid
// from dotted. Two further tests draw single glyphs and palette samples without DrawAll.
struct Expected {
  CRect area;
  std::string what;
};

class SpannerPicturesTest : public SpannerTest {
 protected:
  void SetUp() override {
    SpannerTest::SetUp();
    // Staff 1: a slur from measure 2 to 3 over notes high on the staff, a
    // tie over the break lower down with a trill riding on it.
    ECNote* s1 = AddNote(1, 2, 1, 2, 1);
    ECNote* s2 = AddNote(1, 2, 2, 1, 1);
    ECNote* s3 = AddNote(1, 3, 2, 2, 1);
    slur = Link<ECSlur>({s1, s2, s3});
    ECNote* t1 = AddNote(1, 2, 3, 6, 0);
    ECNote* t2 = AddNote(1, 3, 1, 6, 0);
    tie = Link<ECTie>({t1, t2});
    auto* t = new ECTrill(0);
    t->SetTime(t1->GetTime());
    t->SetVoiceTrack(0, 1);
    t1->AddChild(t, 1);
    // Link and Range attach display data for what they add; the trill hangs on a note instead, so
    // its data is attached here, before the layout.
    t->GetData(2, 1);
    trill = t;
    // Staff 2: a dashed slur and a glissando over the break, an octave mark
    // above and a line pedal below.
    ECNote* d1 = AddNote(2, 2, 0, 4, 0);
    ECNote* d2 = AddNote(2, 3, 2, 4, 0);
    dashed = Link<ECSlur>({d1, d2});
    ECNote* g1 = AddNote(2, 2, 2, 8, 1);
    ECNote* g2 = AddNote(2, 3, 1, 2, 1);
    gliss = Link<ECGlissando>({g1, g2});
    // Eight quarters from the start of measure 2 fill measures 2 and 3, so the mark crosses the
    // break between them. The pedals cross it too: one runs from quarter 1 of measure 2 into
    // measure 4, the other over measures 1 to 3.
    Range<ECTranspose>(2, At(2, 0), 8, 0);
    Range<ECPedal>(2, At(2, 1), 8, 2);
    Range<ECPedal>(1, At(1, 0), 12, 0);
    Layout();
    dynamic_cast<DCsvSlur*>(dashed->GetData(2, 0))->SetSlurType(1);
    // Stops the setup if a spanner is still waiting for its position, since the areas and curves
    // below are read from those positions. It runs after the slur type is changed, so that change
    // is covered as well.
    for (ECBase* e : Spanners()) ASSERT_EQ(0, Data(e)->PositionDirty()) << e->GetEventId();
  }
  template <class E>
  void Range(int track, MCTime at, int quarters, BYTE type) {
    // These kinds cover a stretch of time rather than a list of notes, so they get a start and a
    // duration and become children of the staff.
    MCTime duration;
    duration.SetTicks(quarters * MCTime::GlobalPPQ, MCTime::GlobalPPQ);
    auto* e = new E(type, duration);
    e->SetTime(&at);
    Staff(track)->AddChild(e, 1);
    e->GetData(2, 1);
    ranges.push_back(e);
  }
  std::vector<ECBase*> Spanners() {
    std::vector<ECBase*> all = {slur, tie, trill, dashed, gliss};
    all.insert(all.end(), ranges.begin(), ranges.end());
    return all;
  }
  static DCsvBase* Data(ECBase* e) { return dynamic_cast<DCsvBase*>(e->GetData(2, 0)); }

  // The staves, the notes and every spanner; returns where ink must be.
  std::vector<Expected> DrawAll(CDC* dc, CRect clip) {
    for (int n = 1; n <= 4; ++n)
      for (int track = 1; track <= 2; ++track) {
        MeasureData(track, n)->Draw(dc, CPoint(0, 0), 0, nullptr);
        CTypedPtrList<MCEventList, ECBase*>* children = cs->GetMeasure(track, n)->GetChildren();
        for (POSITION pos = children->GetHeadPosition(); pos;) {
          ECBase* e = children->GetNext(pos);
          // Slurs and ties are children of measures too, so the id picks out the notes and leaves
          // the spanners to the loop below. Note positions count from their measure, hence the
          // measure's origin.
          if (e->GetEventId() == 37) Data(e)->Draw(dc, MeasureOrigin(track, n), 0, nullptr);
        }
      }
    std::vector<Expected> expected;
    for (ECBase* e : Spanners()) {
      DCsvBase* d = Data(e);
      auto* split = dynamic_cast<DCsvSplit*>(d);
      // The trill is drawn from its anchor; the other spanners hold page positions and are drawn
      // from the page origin.
      const CPoint origin = e == trill ? dynamic_cast<DCsvTrill*>(d)->GetAnchor(0) : CPoint(0, 0);
      d->Draw(dc, origin, 0, &clip);
      // The score has a single system break and each spanner crosses it once, which makes two
      // pieces.
      EXPECT_EQ(2, split->GetSplitSize()) << e->GetEventId();
      for (int piece = 0; piece < split->GetSplitSize(); ++piece) {
        const CPoint a = d->GetPosition(0, 1, 0, piece);
        const CPoint b = d->GetPosition(0, 1, split->GetControlSize() - 1, piece);
        const int h = H();
        // Twips grow upward, so the top is the larger y. With a space of 100 and ends at -1000 and
        // -1200, the area runs from -700 down to -1500, leaving room for curves and signs beside
        // the line.
        CRect area(std::min(a.x, b.x), std::max(a.y, b.y) + 3 * h, std::max(a.x, b.x), std::min(a.y, b.y) - 3 * h);
        expected.push_back({area, std::to_string(e->GetEventId()) + " piece " + std::to_string(piece)});
      }
    }
    return expected;
  }
  void Check(const QImage& img, const std::vector<Expected>& expected, std::function<QRect(CRect)> toDevice,
             const std::string& where) {
    for (const Expected& e : expected) EXPECT_GT(InkIn(img, toDevice(e.area)), 2) << where << ": " << e.what;
  }
  // Of samples along piece 0's curve of a slur or tie, how many have ink
  // within a pixel.
  int InkedSamples(const QImage& img, DCsvBase* d, std::function<QPoint(CPoint)> toDevice, int samples) {
    CPoint p[4];
    for (int i = 0; i < 4; ++i) p[i] = d->GetPosition(0, 1, i, 0);
    int inked = 0;
    for (int k = 0; k < samples; ++k) {
      // Samples run from t = 0.15 to 0.85, keeping off the tips; 40 of them lie 0.7 / 39, about
      // 0.018, apart. At least two samples are needed, as the step divides by samples - 1.
      const double t = 0.15 + 0.7 * k / (samples - 1), u = 1 - t;
      // The cubic Bezier through the piece's four control points, with p[0] and p[3] as its ends.
      const double x = u * u * u * p[0].x + 3 * u * u * t * p[1].x + 3 * u * t * t * p[2].x + t * t * t * p[3].x;
      const double y = u * u * u * p[0].y + 3 * u * u * t * p[1].y + 3 * u * t * t * p[2].y + t * t * t * p[3].y;
      const QPoint q = toDevice(CPoint((int)x, (int)y));
      if (InkIn(img, QRect(q.x() - 1, q.y() - 1, 3, 3)) > 0) ++inked;
    }
    return inked;
  }

  ECSlur* slur = nullptr;
  ECSlur* dashed = nullptr;
  ECTie* tie = nullptr;
  ECBase* trill = nullptr;
  ECGlissando* gliss = nullptr;
  std::vector<ECBase*> ranges;
};

}  // namespace

TEST_F(SpannerPicturesTest, EveryGlyphDrawnHasInk) {
  for (UINT glyph : {126u, 217u, 73u, 233u, 105u, 161u, 42u, 222u, 195u, 215u, 219u}) {
    // A fresh surface for each glyph, so ink left by one cannot pass for the next.
    TwipsSurface s(200, 200, 96);
    MCMusicFont* font = MCMusicFont::GetMusicFont();
    font->SelectFont(&s.dc, 0);
    const char c = (char)glyph;
    s.dc.TextOut(600, -1800, &c, 1);
    font->DeselectFont(&s.dc);
    EXPECT_GT(InkIn(s.Image(), QRect(0, 0, 200, 200)), 0) << glyph;
    EXPECT_GT(font->GetMusicMetrics(glyph, 0).GetWidth(), 0) << glyph;
  }
}

TEST_F(SpannerPicturesTest, ImagesAtTwoResolutions) {
  for (int dpi : {96, 300}) {
    SCOPED_TRACE(dpi);
    // Five by eight inches at either resolution, 480 by 768 pixels at 96 dpi; the clip is the same
    // sheet in twips, 1440 to the inch.
    TwipsSurface s(5 * dpi, 8 * dpi, dpi);
    const std::vector<Expected> expected = DrawAll(&s.dc, CRect(0, 0, 5 * 1440, -8 * 1440));
    const QImage& img = s.Image();
    img.save(QString::fromStdString(ArtifactPath("spanners-" + std::to_string(dpi) + "dpi.png")));
    auto toDevice = [&](CRect r) { return s.ToDevice(r); };
    Check(img, expected, toDevice, std::to_string(dpi) + " dpi");
    auto point = [&](CPoint p) {
      POINT q = {p.x, p.y};
      s.dc.LPtoDP(&q, 1);
      return QPoint(q.x, q.y);
    };
    // A solid curve is inked all along; the dotted one leaves gaps.
    EXPECT_EQ(40, InkedSamples(img, Data(slur), point, 40));
    EXPECT_EQ(40, InkedSamples(img, Data(tie), point, 40));
    const int dotted = InkedSamples(img, Data(dashed), point, 40);
    EXPECT_GT(dotted, 5);
    EXPECT_LT(dotted, 40);
    if (dpi == 300) {
      // The crescent is filled: thicker than one pixel in its middle.
      CPoint p[4];
      for (int i = 0; i < 4; ++i) p[i] = Data(slur)->GetPosition(0, 1, i, 0);
      // The curve at t = 1/2, where the weights are 1, 3, 3 and 1 over 8: heights 0, 80, 80, 0
      // give 60.
      const QPoint mid = point(
          CPoint((p[0].x + 3 * p[1].x + 3 * p[2].x + p[3].x) / 8, (p[0].y + 3 * p[1].y + 3 * p[2].y + p[3].y) / 8));
      int run = 0;
      // Counts dark pixels in a column of 17 centred on the curve; three of them at 300 dpi are
      // about 14 twips.
      for (int y = mid.y() - 8; y <= mid.y() + 8; ++y)
        if (qGray(img.pixel(mid.x(), y)) < 128) ++run;
      EXPECT_GE(run, 3);
    }
  }
}

TEST_F(SpannerPicturesTest, PdfPage) {
  const int resolution = 150;
  std::vector<Expected> expected;
  const QImage page = PrintAndReadPdfPage("spanners-pdf", DMPAPER_A4, false, resolution, [&](CDC* dc) {
    // Text is then written without filling the box behind it, which would cover staff lines
    // already drawn.
    dc->SetBkMode(TRANSPARENT);
    // The areas are filled in while the page prints, so they may be read only after the call
    // returns.
    expected = DrawAll(dc, CRect(0, 0, 11900, -16800));
  });
  ASSERT_FALSE(page.isNull());
  Check(
      page, expected, [&](CRect r) { return PagePixels(r, resolution); }, "pdf");
}

TEST_F(SpannerPicturesTest, PaletteSamplesDrawInsideTheirButtons) {
  auto* pedal = new ECPedal(2, MCTime(1.0f));
  auto* octave = new ECTranspose(0, MCTime(1.0f));
  // The pedal and octave mark are sampled through the data of real elements, so they need a place
  // in the score; the four kinds below are built as bare display data.
  for (ECBase* e : {(ECBase*)pedal, (ECBase*)octave}) {
    Staff(1)->AddChild(e, 1);
    e->GetData(2, 1);
  }
  // These locals hide the fixture's members of the same names, so the samples are fresh objects
  // that were never laid out.
  DCsvSlur slur;
  DCsvTie tie;
  DCsvGlissando gliss;
  DCsvTrill trill;
  struct Sample {
    DCsvBase* data;
    const char* what;
  } samples[] = {{&slur, "slur"},
                 {&tie, "tie"},
                 {&gliss, "glissando"},
                 {&trill, "trill"},
                 {Data(pedal), "pedal line"},
                 {Data(octave), "octave mark"}};
  for (const Sample& s : samples) {
    // At 96 dpi this is 6000 by 3000 twips, far larger than the button, so stray ink has room to
    // show.
    TwipsSurface surface(400, 200, 96);
    CRect button(100, -100, 1300, -700);  // 600 high, as a palette's
    EXPECT_EQ(1, s.data->DrawInRect(&surface.dc, &button)) << s.what;
    const QImage& image = surface.Image();
    const QRect inside = surface.ToDevice(button);
    EXPECT_GT(InkIn(image, inside), 0) << s.what;
    // Equal counts mean that no ink lies more than two pixels beyond the button.
    EXPECT_EQ(InkIn(image, QRect(0, 0, 400, 200)), InkIn(image, inside.adjusted(-2, -2, 2, 2)))
        << s.what << ": ink outside the button";
  }
}

}  // namespace spanner_pictures_test
