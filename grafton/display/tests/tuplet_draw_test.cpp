// Tuplet brackets and numbers: where the number stands over the group, the
// bracket's height and slant by stem directions, rests only, the location by
// voice, drawing (in the gap, beside the line, without a bracket, as a
// ratio), hits on the number only, and the palette sample.
#include <gtest/gtest.h>

#include <vector>

#include "chord_support.h"
#include "display_support.h"
#include "grafton/DCsvKinds.h"
#include "grafton/DCsvNotate.h"
#include "grafton/MCGeometry.h"
#include "kernwood/kinds/ECTuplet.h"

namespace {

struct ItemDesc {
  int y;     // the head's y, from the top staff line
  int down;  // stem direction
  bool rest = false;
};

class TupletDrawTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    TwipsSurface s(10, 10, 96);
    MCMusicFont::GetMusicFont()->SetExtentDirty(1, 4);
    MCMusicFont::GetMusicFont()->UpdateFontMetrics(&s.dc);
  }
  static int S() { return MCMusicFont::GetMusicFont()->GetNoteheadHeight(3); }
  static int W() { return MCMusicFont::GetMusicFont()->GetNoteheadWidth(3); }
  static constexpr int kStep = 500;

  // A tuplet of items kStep apart, each of the unit's written ticks, placed
  // by hand as positioning would place them.
  ECTuplet* Group(ChordStaff& staff, int irregular, int normal, int units, std::vector<ItemDesc> items,
                  std::vector<DCsvNotate*>* data = nullptr) {
    auto* tuplet = new ECTuplet((BYTE)irregular, (BYTE)normal, (BYTE)units);
    staff.measure->AddChild(tuplet, 1);
    TupletOf(tuplet)->SetBase(256, 256);
    const int unit = DCsvTuplet::GetUnitTickDuration(tuplet);
    TwipsSurface s(10, 10, 96);
    for (size_t i = 0; i < items.size(); ++i) {
      ECBase* e = items[i].rest ? static_cast<ECBase*>(new ECRest) : new ECNote;
      tuplet->AddChild(e, 1);
      auto* d = dynamic_cast<DCsvNotate*>(e->GetData(2, 1));
      d->SetValue((unsigned short)unit, 0);
      d->SetTickStart((unsigned short)(unit * i));
      if (auto* note = dynamic_cast<DCsvNote*>(d)) {
        note->GetSpelling().SetPitch(71, 0, 1);
        note->SetStemDirection(items[i].down, 1);
      }
      d->UpdateFrame(&s.dc, 0);
      d->SetPosition((int)i * kStep, items[i].y, 0, 0);
      d->SetPositionDirty(0);
      if (data) data->push_back(d);
    }
    return tuplet;
  }
  static DCsvTuplet* TupletOf(ECBase* t) { return dynamic_cast<DCsvTuplet*>(t->GetData(2, 1)); }
  static int Place(ECTuplet* t) {
    DCsvTuplet* d = TupletOf(t);
    const int r = d->Position(nullptr, nullptr, nullptr, nullptr, 0);
    d->SetPositionDirty(0);
    return r;
  }
};

}  // namespace

TEST_F(TupletDrawTest, NumberOverTheMiddleOfTheGroup) {
  struct Case {
    const char* name;
    int irregular, normal, units, count;
    int expected;  // the number's x, with w = one notehead width
  } cases[] = {
      // Eighth triplet: over the second note.
      {"triplet", 3, 2, 3, 3, kStep + W() / 2},
      // Sextuplet of 16ths in the time of four: between the third and fourth.
      {"sextuplet", 6, 4, 4, 6, (2 * kStep + 3 * kStep) / 2 + W() / 2},
      // Quintuplet of 16ths: over the third.
      {"quintuplet", 5, 4, 4, 5, 2 * kStep + W() / 2},
      // Two items: halfway from the first to the last plus a notehead.
      {"two", 3, 2, 3, 2, (kStep + W()) / 2},
  };
  for (const Case& c : cases) {
    ChordStaff staff;
    ECTuplet* t = Group(staff, c.irregular, c.normal, c.units, std::vector<ItemDesc>(c.count, ItemDesc{-2 * S(), 0}));
    ASSERT_EQ(1, Place(t)) << c.name;
    EXPECT_EQ(c.expected, TupletOf(t)->GetNumberX()) << c.name;
  }
  ChordStaff staff;
  ECTuplet* triplet = Group(staff, 3, 2, 3, std::vector<ItemDesc>(3, ItemDesc{-2 * S(), 0}));
  EXPECT_EQ(256, TupletOf(triplet)->GetTickDuration(0));
  // An empty tuplet is placed at 0; one outside a measure is not placed.
  auto* empty = new ECTuplet(3, 2, 3);
  staff.measure->AddChild(empty, 1);
  EXPECT_EQ(1, Place(empty));
  auto* loose = new ECTuplet(3, 2, 3);
  loose->Ref();
  loose->AddChild(new ECNote, 1);
  EXPECT_EQ(0, TupletOf(loose)->Position(nullptr, nullptr, nullptr, nullptr, 0));
  loose->RemoveChildren(1);
  loose->Unref(1);
}

TEST_F(TupletDrawTest, BracketHeightAndSlantByStems) {
  const int s = S(), w = W();
  struct Case {
    const char* name;
    int below;
    std::vector<ItemDesc> items;
    // Expected ends, from the items' heads and stem tips.
    int (*left)(const std::vector<DCsvNotate*>&, int s);
    int (*right)(const std::vector<DCsvNotate*>&, int s);
  };
  const Case cases[] = {
      // Stems up, above: two spaces over the tips.
      {"up above",
       0,
       {{-3 * s, 0}, {-2 * s, 0}, {-s, 0}},
       [](const std::vector<DCsvNotate*>& d, int s) { return d[0]->GetStemPosition(0).y + 2 * s; },
       [](const std::vector<DCsvNotate*>& d, int s) { return d[2]->GetStemPosition(0).y + 2 * s; }},
      // Mixed, the first not above the last: a right end lower than the left
      // is raised to it (a level bracket).
      {"mixed, right lower",
       0,
       {{-3 * s, 0}, {-2 * s, 0}, {-2 * s, 1}},
       [](const std::vector<DCsvNotate*>& d, int s) { return d[0]->GetStemPosition(0).y + 2 * s; },
       [](const std::vector<DCsvNotate*>& d, int s) { return d[0]->GetStemPosition(0).y + 2 * s; }},
      // ... a right end higher stays: the bracket slants up to it.
      {"mixed, right higher",
       0,
       {{-4 * s, 1}, {-2 * s, 0}, {-2 * s, 0}},
       [](const std::vector<DCsvNotate*>& d, int s) { return d[0]->GetY(0, 1, 0, 0) + 2 * s; },
       [](const std::vector<DCsvNotate*>& d, int s) { return d[2]->GetStemPosition(0).y + 2 * s; }},
      // Stems down, above: from head to head, lifted to clear the highest.
      {"down above",
       0,
       {{-4 * s, 1}, {0, 1}, {-4 * s, 1}},
       [](const std::vector<DCsvNotate*>&, int s) { return 0 + 2 * s; },
       [](const std::vector<DCsvNotate*>&, int s) { return 0 + 2 * s; }},
      // Stems down, below: two spaces under the tips.
      {"down below",
       1,
       {{-s, 1}, {-2 * s, 1}, {-3 * s, 1}},
       [](const std::vector<DCsvNotate*>& d, int s) { return d[0]->GetStemPosition(0).y - 2 * s; },
       [](const std::vector<DCsvNotate*>& d, int s) { return d[2]->GetStemPosition(0).y - 2 * s; }},
      // Rests only: four spaces above (below) the rests, two more.
      {"rests above",
       0,
       {{-2 * s, 0, true}, {-2 * s, 0, true}, {-2 * s, 0, true}},
       [](const std::vector<DCsvNotate*>&, int s) { return -2 * s + 4 * s; },
       [](const std::vector<DCsvNotate*>&, int s) { return -2 * s + 4 * s; }},
      {"rests below",
       1,
       {{-2 * s, 0, true}, {-2 * s, 0, true}, {-2 * s, 0, true}},
       [](const std::vector<DCsvNotate*>&, int s) { return -2 * s - 4 * s; },
       [](const std::vector<DCsvNotate*>&, int s) { return -2 * s - 4 * s; }},
  };
  for (const Case& c : cases) {
    ChordStaff staff;
    std::vector<DCsvNotate*> data;
    ECTuplet* t = Group(staff, 3, 2, 3, c.items, &data);
    DCsvTuplet* d = TupletOf(t);
    d->SetTupletLocation(c.below, 1);
    ASSERT_EQ(1, Place(t)) << c.name;
    EXPECT_EQ(CPoint(0, c.left(data, s)), d->GetLeft(0)) << c.name;
    EXPECT_EQ(CPoint(2 * kStep + w, c.right(data, s)), d->GetRight(0)) << c.name;
  }
}

TEST_F(TupletDrawTest, LocationFollowsTheVoiceUnlessOverridden) {
  for (int voices : {0x01, 0x03}) {
    for (int voice : {0, 1, 2, 3}) {
      for (int override : {0, 1}) {
        ChordStaff staff;
        dynamic_cast<DCsvMeasure*>(staff.measure->GetData(2, 0))->SetVoices((BYTE)voices, 0);
        ECTuplet* t = Group(staff, 3, 2, 3, std::vector<ItemDesc>(3, ItemDesc{-2 * S(), 0}));
        POSITION pos = t->GetChildren()->GetHeadPosition();
        t->GetChildren()->GetNext(pos)->SetVoiceTrack(voice, 1);
        TupletOf(t)->SetTupletLocation(0, override);
        ASSERT_EQ(1, Place(t));
        const int expected = voices == 0x01 || override ? 0 : voice % 2;
        EXPECT_EQ(expected, TupletOf(t)->GetTupletLocation())
            << "voices " << voices << " voice " << voice << " override " << override;
      }
    }
  }
}

TEST_F(TupletDrawTest, DrawnBracketsNumbersAndHits) {
  const int s = S();
  struct Case {
    const char* name;
    int below, inGap, noBracket, figure;
  } cases[] = {
      {"above-gap", 0, 1, 0, 0},    {"below-gap", 1, 1, 0, 0},  {"above-beside", 0, 0, 0, 0},
      {"below-beside", 1, 0, 0, 0}, {"no-bracket", 0, 1, 1, 0}, {"ratio", 0, 1, 0, 1},
  };
  for (int dpi : {96, 300}) {
    for (const Case& c : cases) {
      ChordStaff staff;
      ECTuplet* t = Group(staff, 3, 2, 3, std::vector<ItemDesc>(3, ItemDesc{-2 * S(), c.below}));
      DCsvTuplet* d = TupletOf(t);
      d->SetTupletLocation(c.below, 1);
      d->SetNumberLocation(c.inGap);
      d->SetBracket(c.noBracket, 0);
      d->SetFigure(c.figure);
      ASSERT_EQ(1, Place(t));
      const int wide = 1800 * dpi / 1440, high = 3000 * dpi / 1440;
      TwipsSurface surface(wide, high, dpi, 100, QPoint(0, high / 2));
      const CPoint origin(200, 0);
      ASSERT_EQ(1, d->Draw(&surface.dc, origin, 0, nullptr)) << c.name;
      const QImage& img = surface.Image();
      img.save(
          QString::fromStdString(ArtifactPath("tuplet_" + std::string(c.name) + "_" + std::to_string(dpi) + ".png")));
      const CPoint L = d->GetLeft(0) + origin;
      const int h = c.below ? -1 : 1;
      // The hooks: ink a little toward the notes under each end.
      const int hook =
          InkIn(img, surface.ToDevice(CRect(L.x - 20, L.y - h * s / 2 + 20, L.x + 40, L.y - h * s / 2 - 20)));
      EXPECT_EQ(!c.noBracket, hook > 0) << c.name << " " << dpi;
      // The number: ink around its x, in the gap on the line or beside it
      // on the side away from the notes.
      const int nx = origin.x + d->GetNumberX();
      const int nh = d->GetNumberHeight();
      ASSERT_GT(nh, 0);
      ASSERT_GT(d->GetNumberWidth(), 0);
      const CRect onLine(nx - d->GetNumberWidth() / 2, L.y + nh / 4, nx + d->GetNumberWidth() / 2, L.y - nh / 4);
      const CRect away = c.below ? CRect(onLine.left, L.y - nh, onLine.right, L.y - 2 * nh)
                                 : CRect(onLine.left, L.y + 2 * nh, onLine.right, L.y + nh);
      const bool centred = c.inGap || c.noBracket;
      EXPECT_GT(InkIn(img, surface.ToDevice(centred ? onLine : away)), 2) << c.name << " " << dpi;
      if (centred) {
        EXPECT_EQ(0, InkIn(img, surface.ToDevice(away))) << c.name << " " << dpi;
      }
      // The gap: no line just beside the number.
      if (c.inGap && !c.noBracket) {
        const int gapX = nx - d->GetNumberWidth() / 2 - W() / 4;
        EXPECT_EQ(0, InkIn(img, surface.ToDevice(CRect(gapX - 5, L.y + 10, gapX + 5, L.y - 10)))) << c.name;
      }
      // Hits on the number only, not on the bracket's ends.
      EXPECT_EQ(1, d->HitTest(&surface.dc, 0, CPoint(nx, L.y), origin, 0)) << c.name;
      EXPECT_NE(1, d->HitTest(&surface.dc, 0, L + CPoint(10, 0), origin, 0)) << c.name;
      CRect across(nx - 10, L.y + 10, nx + 10, L.y - 10);
      EXPECT_EQ(1, d->HitTest(&surface.dc, 0, &across, origin, 0)) << c.name;
    }
  }
  // The ratio reads 3, glyph 171, 2: three glyphs' width against one.
  ChordStaff staff;
  ECTuplet* t = Group(staff, 3, 2, 3, std::vector<ItemDesc>(3, ItemDesc{-2 * S(), 0}));
  DCsvTuplet* d = TupletOf(t);
  Place(t);
  TwipsSurface surface(100, 100, 96);
  int widths[2];
  for (int figure : {0, 1}) {
    d->SetFigure(figure);
    d->Draw(&surface.dc, CPoint(0, 0), 0, nullptr);
    widths[figure] = d->GetNumberWidth();
  }
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  font->SelectFont(&surface.dc, 0);
  CString three, two;
  NumberToMusicDigitString(3, three);
  NumberToMusicDigitString(2, two);
  const char ratio = (char)171;
  const int parts = surface.dc.GetTextExtent(three, three.GetLength()).cx + surface.dc.GetTextExtent(&ratio, 1).cx +
                    surface.dc.GetTextExtent(two, two.GetLength()).cx;
  const int alone = surface.dc.GetTextExtent(three, three.GetLength()).cx;
  font->DeselectFont(&surface.dc);
  EXPECT_EQ(alone, widths[0]);
  EXPECT_NEAR(parts, widths[1], 2);
  // The frame measured again with the element unchanged: the same digits.
  d->SetFigure(0);
  d->SetDirty(0);
  for (int round = 0; round < 2; ++round) {
    d->SetFrameDirty(1);
    d->Draw(&surface.dc, CPoint(0, 0), 0, nullptr);
    EXPECT_EQ(alone, d->GetNumberWidth()) << round;
  }
  // Hidden: nothing drawn, 1; a hit test 2.
  d->SetHidden(1);
  TwipsSurface hidden(200, 200, 96);
  EXPECT_EQ(1, d->Draw(&hidden.dc, CPoint(0, 0), 0, nullptr));
  EXPECT_EQ(0, InkIn(hidden.Image(), QRect(0, 0, 200, 200)));
  EXPECT_EQ(2, d->HitTest(&hidden.dc, 0, CPoint(d->GetNumberX(), d->GetLeft(0).y), CPoint(0, 0), 0));
}

TEST_F(TupletDrawTest, PaletteSample) {
  ECTuplet element(3, 2, 3);
  DCsvTuplet* d = TupletOf(&element);
  TwipsSurface s(400, 200, 96);
  CRect rect(100, -100, 1900, -700);
  ASSERT_EQ(1, d->DrawInRect(&s.dc, &rect));
  const QRect ink = InkBox(s.Image());
  const QRect box = s.ToDevice(rect);
  ASSERT_TRUE(ink.isValid());
  EXPECT_TRUE(box.contains(ink)) << "inside the rectangle";
  EXPECT_NEAR(box.center().x(), ink.center().x(), 3);
  s.Image().save(QString::fromStdString(ArtifactPath("tuplet_palette.png")));
  DCsvTuplet alone;
  EXPECT_EQ(256, alone.DrawInRect(&s.dc, &rect));
}

TEST_F(TupletDrawTest, PrintedPageShowsBracketsAboveAndBelow) {
  // Two triplets, one above with its number in the gap, one below with the
  // number beside the line, drawn on a PDF page read back with pdftoppm.
  ChordStaff staff;
  ECTuplet* above = Group(staff, 3, 2, 3, std::vector<ItemDesc>(3, ItemDesc{-2 * S(), 0}));
  ECTuplet* below = Group(staff, 3, 2, 3, std::vector<ItemDesc>(3, ItemDesc{-2 * S(), 1}));
  TupletOf(below)->SetTupletLocation(1, 1);
  TupletOf(below)->SetNumberLocation(0);
  ASSERT_EQ(1, Place(above));
  ASSERT_EQ(1, Place(below));
  const CPoint origins[2] = {CPoint(1440, -1440), CPoint(1440, -4320)};
  const int dpi = 150;
  const QImage page = PrintAndReadPdfPage("tuplets_page", DMPAPER_LETTER, false, dpi, [&](CDC* dc) {
    dc->SetBkMode(TRANSPARENT);  // as the view prints
    TupletOf(above)->Draw(dc, origins[0], 0, nullptr);
    TupletOf(below)->Draw(dc, origins[1], 0, nullptr);
  });
  ASSERT_FALSE(page.isNull());
  int i = 0;
  for (ECTuplet* t : {above, below}) {
    DCsvTuplet* d = TupletOf(t);
    const CPoint L = d->GetLeft(0) + origins[i], R = d->GetRight(0) + origins[i];
    const int h = d->GetTupletLocation() ? -1 : 1;
    // Both hooks, and the number.
    for (CPoint end : {L, R}) {
      EXPECT_GT(
          InkIn(page,
                PagePixels(CRect(end.x - 20, end.y - h * S() / 2 + 20, end.x + 40, end.y - h * S() / 2 - 20), dpi)),
          0)
          << i;
    }
    const int nx = origins[i].x + d->GetNumberX(), nh = d->GetNumberHeight();
    const CRect number = h > 0 ? CRect(nx - 100, L.y + nh / 4, nx + 100, L.y - nh / 4)
                               : CRect(nx - 100, L.y - nh, nx + 100, L.y - 2 * nh);
    EXPECT_GT(InkIn(page, PagePixels(number, dpi)), 3) << i;
    ++i;
  }
}
