// The marks across the score drawn into images at two resolutions and onto
// a PDF page read back with pdftoppm: a hairpin, a gradual mark and single
// marks over a system break, a repeat with first and second endings on two
// systems, segno, coda and "D.S. al Coda", chord names with and without
// charts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "grafton/DCsvChordSymbol.h"
#include "grafton/DCsvDynamic.h"
#include "grafton/DCsvFlowControl.h"
#include "grafton/MCEngraverSettings.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECChordSymbol.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "marks_support.h"

namespace {

// Where ink must be, in layout units, and what it shows.
struct Expected {
  CRect area;
  std::string what;
};

class MarksPicturesTest : public MarksScoreTest {
 protected:
  void SetUp() override {
    MarksScoreTest::SetUp();
    MCEngraverSettings::GetEngraverSettings().SetWedgeHeight(6);
    const int h = H();
    // Staff 1: p at the start, a crescendo over the break, f after it;
    // staff 2: "cresc." with its dotted line over the break.
    Dynamic(3, 1, At(1, 0));
    Dynamic(14, 1, At(2, 1), 6);
    Dynamic(6, 1, At(3, 3));
    Dynamic(11, 2, At(2, 0), 8);
    // Ending 1 over measure 2 (closed by the right repeat at measure 3),
    // ending 2 from measure 3 (open).
    Flow(1, At(3, 0));
    Flow(2, At(2, 0), 1);
    Flow(2, At(3, 0), 2);
    Flow(3, At(1, 0));
    Flow(4, At(4, 0));
    Flow(12, cs->GetMaxMeasureEndTime());
    // Names above staff 2: C (chart), Am7, G7/B, Dm7 (chart).
    Chord(1, 1, 0, 0, 3, "");
    Chord(2, 16, 0, 5, 1, "m7");
    Chord(3, 13, 19, 8, 1, "7")->SetSlashStyle(0);
    Chord(4, 4, 0, 5, 3, "m7");
    (void)h;
  }
  void Dynamic(BYTE type, int track, MCTime at, int quarters = 0) {
    MCTime duration;
    duration.SetTicks(quarters * MCTime::GlobalPPQ, MCTime::GlobalPPQ);
    auto* d = new ECDynamic(type, duration);
    d->SetTime(&at);
    Staff(track)->AddChild(d, 1);
    auto* data = dynamic_cast<DCsvDynamic*>(d->GetData(2, 1));
    ASSERT_EQ(1, data->Position(conductor, Staff(track), nullptr, nullptr, 0));
    dynamics.push_back(data);
  }
  void Flow(BYTE type, MCTime at, int number = 1) {
    auto* f = new ECFlowControl(type);
    f->SetTime(&at);
    f->SetEndingNumber(number);
    cs->AddChild(f, 1);
    flows.push_back(dynamic_cast<DCsvFlowControl*>(f->GetData(2, 1)));
  }
  DCsvChordSymbol* Chord(int measure, BYTE root, BYTE bass, BYTE flavor, BYTE style, const char* quality) {
    auto* c = new ECChordSymbol(root, bass, flavor, style);
    c->SetChordQuality(quality);
    MCTime t = At(measure, 0);
    c->SetTime(&t);
    c->SetVoiceTrack(0, 2);
    cs->GetMeasure(2, measure)->AddChild(c, 1);
    auto* data = dynamic_cast<DCsvChordSymbol*>(c->GetData(2, 1));
    EXPECT_EQ(1, data->Position(conductor, nullptr, nullptr, nullptr, 0));
    chords.push_back({measure, data});
    return data;
  }

  // Staves, then every mark; returns where ink must be.
  std::vector<Expected> DrawAll(CDC* dc) {
    const int h = H();
    std::vector<Expected> expected;
    for (int n = 1; n <= 4; ++n)
      for (int track = 1; track <= 2; ++track) MeasureData(track, n)->Draw(dc, CPoint(0, 0), 0, nullptr);
    // Expressions are measured with a device context first.
    for (DCsvFlowControl* f : flows) {
      f->SetFrameDirty(1);
      f->UpdateFrame(dc, 0);
      EXPECT_EQ(1, f->Position(conductor, nullptr, nullptr, nullptr, 0));
    }
    for (DCsvDynamic* d : dynamics) EXPECT_EQ(1, d->Draw(dc, CPoint(0, 0), 0, nullptr));
    for (DCsvFlowControl* f : flows) EXPECT_EQ(1, f->Draw(dc, CPoint(0, 0), 0, nullptr));
    for (auto& [measure, c] : chords) {
      const CPoint origin = MeasureData(2, measure)->GetPosition(0, 0, 0, 0);
      EXPECT_EQ(1, c->Draw(dc, origin, 0, nullptr));
      CRect f;
      c->GetFrame(0, &f, 0, 0, 0);
      f.OffsetRect(origin);
      expected.push_back({f, "chord symbol " + std::to_string(measure)});
    }
    // The hairpin's second piece opens from its start; the first closes at
    // its start.
    DCsvDynamic* hairpin = dynamics[1];
    const CPoint s1 = hairpin->GetPosition(0, 1, 0, 1);
    const int w = hairpin->GetHairpinWidth(0, 1);
    expected.push_back({CRect(s1.x, s1.y + w / 4 + 40, s1.x + 120, s1.y + w / 4 - 40), "hairpin upper, piece 2"});
    expected.push_back({CRect(s1.x, s1.y - w / 4 + 40, s1.x + 120, s1.y - w / 4 - 40), "hairpin lower, piece 2"});
    const CPoint e0 = hairpin->GetPosition(0, 1, 3, 0);
    expected.push_back({CRect(e0.x - 120, e0.y + w + 40, e0.x, e0.y + w - 40), "hairpin wide end, piece 1"});
    // Endings: top lines 3h above their starts.
    for (DCsvFlowControl* f : {flows[1], flows[2]}) {
      const CPoint a = f->GetPosition(0, 1, 0, 0), b = f->GetPosition(0, 1, 1, 0);
      expected.push_back({CRect(a.x + 2 * h, a.y + 3 * h + 40, b.x - 2 * h, a.y + 3 * h - 40), "ending top line"});
      expected.push_back({CRect(a.x + h, a.y + 3 * h, a.x + 3 * h, a.y), "ending number"});
    }
    // Segno and coda glyphs; the expression right-aligned at the last barline.
    for (DCsvFlowControl* f : {flows[3], flows[4]}) {
      CRect r;
      f->GetFrame(0, &r, 0, 0, 0);
      expected.push_back({r, "symbol"});
    }
    // The right repeat at measure 3 stands at measure 2's end on both staves.
    const int bar = flows[0]->GetX(0, 1, 0, 0);
    EXPECT_EQ(ColumnX(2) + kColumnWidth, bar);
    for (int track = 1; track <= 2; ++track)
      expected.push_back({CRect(bar - 40, StaffTop(2, track) - 30, bar - 5, StaffTop(2, track) - 4 * h + 30),
                          "repeat bar, staff " + std::to_string(track)});
    const CPoint ds = flows[5]->GetPosition(0, 1, 0, 0);
    expected.push_back({CRect(ds.x - flows[5]->GetWidth(), ds.y, ds.x, ds.y - flows[5]->GetHeight()), "D.S. al Coda"});
    return expected;
  }

  void Check(const QImage& img, const std::vector<Expected>& expected, std::function<QRect(CRect)> toDevice,
             const std::string& where) {
    for (const Expected& e : expected) {
      CRect r = e.area;
      r.NormalizeRect();
      EXPECT_GT(InkIn(img, toDevice(r)), 2) << where << ": " << e.what;
    }
  }

  std::vector<DCsvDynamic*> dynamics;
  std::vector<DCsvFlowControl*> flows;
  std::vector<std::pair<int, DCsvChordSymbol*>> chords;
};

}  // namespace

TEST_F(MarksPicturesTest, ImagesAtTwoResolutions) {
  for (int dpi : {96, 200}) {
    TwipsSurface s(5 * dpi, 8 * dpi, dpi);
    const std::vector<Expected> expected = DrawAll(&s.dc);
    const QImage& img = s.Image();
    img.save(QString::fromStdString(ArtifactPath("marks-score-" + std::to_string(dpi) + "dpi.png")));
    Check(
        img, expected, [&](CRect r) { return s.ToDevice(CRect(r.left, r.bottom, r.right, r.top)); },
        std::to_string(dpi) + " dpi");
    // Nothing left of the measures.
    EXPECT_EQ(0, InkIn(img, s.ToDevice(CRect(0, 0, 700, -10000)))) << dpi;
  }
}

TEST_F(MarksPicturesTest, PdfPage) {
  const int resolution = 150;
  std::vector<Expected> expected;
  const QImage page = PrintAndReadPdfPage("marks-score-pdf", DMPAPER_A4, false, resolution, [&](CDC* dc) {
    dc->SetBkMode(TRANSPARENT);
    expected = DrawAll(dc);
  });
  ASSERT_FALSE(page.isNull());
  Check(
      page, expected, [&](CRect r) { return PagePixels(r, resolution); }, "pdf");
}
