// A page of the texts drawn into an image and onto a PDF page read back with
// pdftoppm: a title text in every title-page slot, two rehearsal marks,
// three verses with hyphens and extenders across the system break, and
// tempo marks (a word with its metronome mark, "rit." over the break, a
// fermata).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "grafton/ACUpdateRuler.h"
#include "grafton/DCsvLyric.h"
#include "grafton/DCsvTempo.h"
#include "grafton/DCsvText.h"
#include "grafton/MCTextFonts.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/kinds/ECText.h"
#include "marks_support.h"

namespace {

// Draws one set of staves, texts, lyrics and tempo marks through the device context it is given,
// then looks for dark pixels where each mark said it would be. DrawAll builds the marks, lays them
// out against that context and returns labelled rectangles in page units; Check turns each into
// pixels with the caller's mapping and counts the ink. The two tests differ only in the surface
// and the mapping. DrawAll adds its marks to the fixture's score, so each test calls it once.
struct TextsExpected {
  CRect area;
  std::string what;
};

class TextsPicturesTest : public MarksScoreTest {
 protected:
  void SetUp() override {
    MarksScoreTest::SetUp();
    TwipsSurface screen(100, 100, 96);
    // The verse height is computed with a device context, so a small surface that is never read
    // back serves here, before any lyric exists.
    MCLyricFont::GetLyricFont()->UpdateVerseHeight(&screen.dc);
    auto* first = new ECTempo(1, MCTime());
    MCTime zero = At(1, 0);
    first->SetTime(&zero);
    cs->GetTempoEnv()->AddChild(first, 1);
    // Lyrics two spaces under the lower staff.
    for (MCSystem* system : systems) system->SetLyricDeltaBelow(1, 2);
  }

  DCsvText* Text(BYTE type, const char* text, MCTime at) {
    auto* e = new ECText(type, CString(text));
    e->SetTime(&at);
    cs->AddChild(e, 1);
    return dynamic_cast<DCsvText*>(e->GetData(2, 1));
  }
  // The lyric goes into the measure found from its time, so `at` must lie inside the score. The
  // length is in quarters, and 0 gives a syllable without duration.
  DCsvLyric* Lyric(const char* text, int kind, int verse, MCTime at, int quarters) {
    auto* l = new ECLyric(CString(text));
    l->SetAuxType(kind);
    l->SetVerse(verse);
    l->SetTime(&at);
    MCTime d;
    d.SetTicks(quarters * MCTime::GlobalPPQ, MCTime::GlobalPPQ);
    l->SetDuration(&d);
    cs->GetMeasure(2, at, 0, 1)->AddChild(l, 1);
    auto* data = dynamic_cast<DCsvLyric*>(l->GetData(2, 1));
    data->SetLyricPosition(1);
    return data;
  }
  DCsvTempo* Tempo(BYTE type, MCTime at, int quarters) {
    MCTime d;
    d.SetTicks(quarters * MCTime::GlobalPPQ, MCTime::GlobalPPQ);
    auto* t = new ECTempo(type, d);
    t->SetTime(&at);
    t->SetTempo(132.0f, 1.0f);
    cs->GetTempoEnv()->AddChild(t, 1);
    return dynamic_cast<DCsvTempo*>(t->GetData(2, 1));
  }

  // Staves, texts, lyrics and tempo marks; returns where ink must be.
  std::vector<TextsExpected> DrawAll(CDC* dc) {
    std::vector<TextsExpected> expected;
    for (int n = 1; n <= 4; ++n)
      for (int track = 1; track <= 2; ++track) MeasureData(track, n)->Draw(dc, CPoint(0, 0), 0, nullptr);
    // Title texts in their slots: measured, entered into the title page,
    // then placed.
    const int titles[] = {7, 8, 9, 12, 10, 11, 1, 16, 17, 18, 19, 20, 13};
    std::vector<DCsvText*> texts;
    for (int type : titles) {
      DCsvText* t = Text((BYTE)type, ("Slot " + std::to_string(DCsvText::TitleSlot(type))).c_str(), At(1, 0));
      t->SetFrameDirty(1);
      t->UpdateFrame(dc, 0);
      ACUpdateRuler feed;
      feed.Apply(t->GetOwner());
      texts.push_back(t);
    }
    texts.push_back(Text(15, "A", At(1, 0)));
    texts.push_back(Text(14, "12", At(3, 0)));
    // Placing waits until every title has gone through the ruler; the two rehearsal marks join
    // only here, without that step. The frame is read last, after placing and measuring, and needs
    // no shift because texts are drawn from the page's origin.
    for (DCsvText* t : texts) {
      t->SetFrameDirty(1);
      t->UpdateFrame(dc, 0);
      EXPECT_EQ(1, t->Position(conductor, nullptr, nullptr, nullptr, 0));
      EXPECT_EQ(1, t->Draw(dc, CPoint(0, 0), 0, nullptr));
      CRect f;
      t->GetFrame(0, &f, 0, 0, 0);
      expected.push_back({f, "text " + std::string(static_cast<ECText*>(t->GetOwner())->GetText().c_str())});
    }
    // Three verses: "Glo- ri- a" / "Sing ___ out" / "Praise him ___".
    const char* words[3][3] = {{"Glo", "ri", "a"}, {"Sing", "", "out"}, {"Praise", "him", ""}};
    // Kind 1 carries a hyphen, 2 an extender, 0 neither, and -1 means no lyric at that place.
    // Lengths are in quarters: "Glo" starts at quarter 2 of measure 2 and lasts 3, so with four
    // quarters to a measure it ends at quarter 1 of measure 3, where "ri" starts.
    const int kinds[3][3] = {{1, 1, 0}, {2, -1, 0}, {0, 2, -1}};
    const MCTime at[3] = {At(2, 2), At(3, 1), At(3, 3)};
    const int lengths[3][3] = {{3, 2, 0}, {5, 0, 0}, {0, 3, 0}};
    std::vector<DCsvLyric*> lyrics;
    for (int verse = 0; verse < 3; ++verse)
      for (int i = 0; i < 3; ++i)
        if (kinds[verse][i] >= 0)
          lyrics.push_back(Lyric(words[verse][i], kinds[verse][i], verse + 1, at[i], lengths[verse][i]));
    // All lyrics are placed and measured before the first is drawn, so none is drawn while a later
    // syllable still lacks its position.
    for (DCsvLyric* l : lyrics) {
      EXPECT_EQ(1, l->Position(conductor, Staff(2), nullptr, nullptr, 0));
      l->SetFrameDirty(1);
      l->UpdateFrame(dc, 0);
    }
    for (DCsvLyric* l : lyrics) {
      // Unlike the texts, a lyric's position and frame are relative to its measure. The measure's
      // origin is therefore passed to Draw and added to the frame, or the check would look near
      // the page's corner.
      auto* measure = dynamic_cast<DCsvBase*>(l->GetOwner()->GetAncestor(32, -1)->GetData(2, 0));
      const CPoint origin = measure->GetVirtualPosition(0, 1, 0, 0);
      EXPECT_EQ(1, l->Draw(dc, origin, 0, nullptr));
      CRect f;
      l->GetFrame(0, &f, 0, 0, 0);
      f.OffsetRect(origin);
      expected.push_back({f, "lyric " + std::string(static_cast<ECText*>(l->GetOwner())->GetText().c_str())});
    }
    DCsvTempo* allegro = Tempo(14, At(1, 1), 0);
    allegro->SetExpressionWithBeatEquals(1, 0);
    DCsvTempo* rit = Tempo(23, At(2, 0), 8);
    DCsvTempo* fermata = Tempo(24, At(4, 3), 0);
    for (DCsvTempo* t : {allegro, rit, fermata}) {
      EXPECT_EQ(1, t->Position(conductor, nullptr, nullptr, cs, 0));
      t->SetFrameDirty(1);
      t->UpdateFrame(dc, 0);
      EXPECT_EQ(1, t->Draw(dc, CPoint(0, 0), 0, nullptr));
    }
    CRect f;
    allegro->GetFrame(0, &f, 0, 0, 0);
    expected.push_back({f, "Allegro"});
    fermata->GetFrame(0, &f, 0, 0, 0);
    expected.push_back({f, "fermata"});
    // Only the start of the first segment is checked, where the word stands, not the line that
    // follows over the break. The box is 300 units wide, which is 20 pixels at 96 dpi (300 * 96 /
    // 1440), and reaches up by the mark's height because y grows upwards.
    const CPoint r0 = rit->GetPosition(0, 1, 0, 0);
    expected.push_back({CRect(r0.x, r0.y + rit->GetHeight(), r0.x + 300, r0.y), "rit."});
    return expected;
  }

  // A mark passes with three or more dark pixels in its box. Failures do not stop the loop, so one
  // run names each missing mark. NormalizeRect leaves top as the smaller y, which on this upward
  // axis is the lower edge, and toDevice has to expect that.
  void Check(const QImage& img, const std::vector<TextsExpected>& expected, std::function<QRect(CRect)> toDevice,
             const std::string& where) {
    for (const TextsExpected& e : expected) {
      CRect r = e.area;
      r.NormalizeRect();
      EXPECT_GT(InkIn(img, toDevice(r)), 2) << where << ": " << e.what;
    }
  }
};

}  // namespace

TEST_F(TextsPicturesTest, Image) {
  const int dpi = 96;
  // The paper size is in hundredths of an inch; integer division gives 793 by 1122 pixels.
  TwipsSurface s(827 * dpi / 100, 1169 * dpi / 100, dpi);  // A4
  const std::vector<TextsExpected> expected = DrawAll(&s.dc);
  const QImage& img = s.Image();
  // Saved before the check, so the picture is there to look at when ink is missing.
  img.save(QString::fromStdString(ArtifactPath("texts-page-96dpi.png")));
  // Top and bottom are swapped back after NormalizeRect, since ToDevice is given the upper edge
  // first.
  Check(
      img, expected, [&](CRect r) { return s.ToDevice(CRect(r.left, r.bottom, r.right, r.top)); }, "image");
}

TEST_F(TextsPicturesTest, PdfPage) {
  const int resolution = 150;
  std::vector<TextsExpected> expected;
  const QImage page = PrintAndReadPdfPage("texts-page-pdf", DMPAPER_A4, false, resolution, [&](CDC* dc) {
    // The default background mode fills the box behind each text, which could cover ink drawn
    // earlier.
    dc->SetBkMode(TRANSPARENT);
    expected = DrawAll(dc);
  });
  ASSERT_FALSE(page.isNull());
  // The mapping must use the resolution the page was read back with, or the boxes miss their
  // marks.
  Check(
      page, expected, [&](CRect r) { return PagePixels(r, resolution); }, "pdf");
}
