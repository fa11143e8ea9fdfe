// Pictures for looking at: a sheet of chords (seconds, accidentals, dots,
// both stem directions, arpeggios) and a four-staff system with a brace, a
// bracket and every barline type, drawn into an image and onto a PDF page
// read back with pdftoppm. The checks are coarse: each sign leaves ink
// where it belongs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "chord_support.h"
#include "display_support.h"
#include "grafton/DCsvArpeggio.h"
#include "grafton/DCsvBarline.h"
#include "grafton/DCsvStaff.h"
#include "grafton/DrawLine.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/MCStaffGroup.h"
#include "system_support.h"

namespace {

// Page places: the system's column 1 and the chord sheet's staff, in twips.
const int kSheetX = 1000, kSheetY = -9500;

class VerticalPictures : public SystemTest {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    BuildSystem(4, {}, 3, 5);
    conductor->GetData(2, 1);
    const int h = Space();
    // Four staves: 1-2 bracketed with barlines through the group, 3 a grand
    // staff braced, 4 alone; five columns, each ending in one barline type.
    MCGroup::GroupTable& table = cs->GetGroup().GetPrimaryGroup();
    table.RemoveAll();
    const int groups[3][4] = {{1, 2, 1, 1}, {3, 3, 0, 2}, {4, 4, 0, 3}};
    for (const auto& g : groups) {
      MCGroup::tag_group entry;
      entry.SetFirst(g[0]);
      entry.SetLast(g[1]);
      entry.SetBarEntireGroup(g[2]);
      entry.SetId(g[3]);
      entry.SetInUse(1);
      table.Add(entry);
    }
    for (int t = 1; t <= 4; ++t) {
      dynamic_cast<DCsvStaff*>(Staff(t)->GetData(2, 1))->SetNumberOfStaffLines(5);
      system->SetStaffOffset(t - 1, (UINT)(kStaffGap * (t - 1) + (t == 4 ? 6 * h : 0)));
      measures[t - 1]->SetHeights(4 * h, 4 * h, t == 3 ? 10 * h : 4 * h);
      if (t == 3) measures[t - 1]->SetLeftHandOffset(-6 * h);
    }
    for (int n = 1; n <= 5; ++n) {
      ECMeasure* c = cs->GetMeasure(0, n);
      auto* data = dynamic_cast<DCsvConductorMeasure*>(c->GetData(2, 1));
      data->SetPosition(kColumnX + (n - 1) * kWidth, kColumnY, 0, 0);
      if (n > 1) {
        ECMeter meter(4, 4, ECMeter::kCommonTime);
        data->CreateDivMarks(&meter, 256);
        data->SetWidth(kWidth, 0, 0);
      }
      for (int t = 1; t <= 4; ++t) {
        auto* m = dynamic_cast<DCsvMeasure*>(cs->GetMeasure(t, n)->GetData(2, 1));
        m->SetHeights(4 * h, 4 * h, t == 3 ? 10 * h : 4 * h);
        if (t == 3) m->SetLeftHandOffset(-6 * h);
        m->SetLedgersAboveStaff(kLedgers);
        m->SetWidth(kWidth);
        m->SetPosition(kColumnX + (n - 1) * kWidth, MeasureTop(t), 0, 0);
        staffMeasures.push_back(m);
      }
      // Type 4 stands at the first column's start; the others end columns.
      ECBarline* b = new ECBarline;
      b->SetBarlineType((BYTE)(n - 1));
      b->SetBarlinePos(1);
      c->AddChild(b, 0);
      barlines.push_back(b);
      if (n == 1) {
        ECBarline* start = new ECBarline;
        start->SetBarlineType(4);
        start->SetBarlinePos(0);
        c->AddChild(start, 0);
        barlines.push_back(start);
      }
    }
    column->SetWidth(kWidth, 0, 0);
    for (int id : {1, 2}) {
      ECBrac* b = new ECBrac((BYTE)(id == 1 ? 1 : 0));
      b->SetGroupID((BYTE)id, 1);
      columnElement->AddChild(b, 0);
      b->GetData(2, 1);
      braces.push_back(b);
    }
    BuildSheet();
  }
  void TearDown() override {
    sheet.reset();
    SystemTest::TearDown();
  }

  // Chords on one treble staff: stems up and down, seconds, accidentals,
  // dots and arpeggios.
  void BuildSheet() {
    sheet = std::make_unique<ChordStaff>();
    dynamic_cast<DCsvStaff*>(sheet->staff->GetData(2, 1))->SetNumberOfStaffLines(5);
    DCsvMeasure* m = dynamic_cast<DCsvMeasure*>(sheet->measure->GetData(2, 0));
    const int h = Space();
    m->SetHeights(4 * h, 4 * h, 4 * h);
    m->SetWidth(9000);
    m->SetPosition(kSheetX, kSheetY, 0, 0);
    struct Chord {
      std::initializer_list<NoteDesc> notes;
      int down, arpeggio;
    };
    const Chord chords[] = {
        {{{60, 0, 4}, {62, 0, 0}, {64, 0, -1, 1}}, 0, -1},
        {{{60, 0, 4}, {62, 0, 0}, {64, 0, -1, 1}}, 1, -1},
        {{{60, 0, 0}, {64, 0, 0}, {67, 0, 1}}, 0, 0},
        {{{65, 0, -1, 1}, {69, 0, -1, 1}, {72, 0, -1, 1}}, 0, 1},
        {{{64, 0, -1, 2}, {65, 0, -1, 2}, {67, 0, -1, 2}}, 1, 2},
        {{{62, 0, 1}, {66, 1, 0}, {67, 0, 0}, {71, 0, 4}}, 0, -1},
        {{{60}, {61, 1, 0}}, 1, -1},
    };
    int x = 900;
    for (const Chord& c : chords) {
      std::vector<ECNote*> notes;
      ECChord* chord = sheet->AddChord(c.notes, &notes);
      DCsvChord* data = ChordData(chord);
      for (ECNote* n : notes) {
        DCsvNote* d = NoteDataOf(n);
        d->SetPosition(x, m->GetYPositionForPitch(d->GetSpelling(), 0, 0), 0, 0);
        d->SetPositionDirty(0);
      }
      data->SetStemDirection(c.down, 0);
      data->SetStemLength(7, 0, 1);
      data->Assemble(0);
      // The moved noteheads take their place beside the stem.
      for (ECNote* n : notes) {
        DCsvNote* d = NoteDataOf(n);
        const int shift = d->GetNoteheadPosition() == 2 ? Width() : d->GetNoteheadPosition() == 1 ? -Width() : 0;
        d->SetPosition(x + shift, d->GetY(0, 0, 0, 0), 0, 0);
      }
      ASSERT_EQ(1, data->Position(sheet->group, nullptr, nullptr, nullptr, 0));
      if (c.arpeggio >= 0) {
        ECArpeggio* a = new ECArpeggio((BYTE)c.arpeggio);
        chord->AddChild(a, 0);
        ASSERT_EQ(1, dynamic_cast<DCsvArpeggio*>(a->GetData(2, 1))->Position(sheet->group, nullptr, nullptr, chord, 0));
      }
      sheetChords.push_back(chord);
      x += 1200;
    }
  }

  static int Width() { return MCMusicFont::GetMusicFont()->GetNoteheadWidth(3); }

  // Noteheads (the filled glyph) and the anchor note's stem: the note kind
  // that draws them comes later.
  void DrawNotes(CDC* dc, CPoint origin) {
    MCMusicFont* font = MCMusicFont::GetMusicFont();
    font->SelectFont(dc, 0);
    for (ECChord* chord : sheetChords) {
      DCsvChord* data = ChordData(chord);
      for (POSITION pos = chord->GetChildren()->GetHeadPosition(); pos;) {
        ECBase* child = chord->GetChildren()->GetNext(pos);
        if (child->GetEventId() != 37) continue;
        DCsvNote* d = NoteDataOf(child);
        const CPoint p = d->GetPosition(0, 1, 0, 0) + origin;
        const char head = (char)207;
        dc->TextOut(p.x, p.y, &head, 1);
        if (d == data->GetAnchorNote(1)) {
          const int sx = d->GetStemDirection() ? p.x : p.x + Width();
          DrawLine().Draw(dc, CPoint(sx, p.y), CPoint(sx, p.y + d->GetStemHeight()), 12, RGB(0, 0, 0), 0, 0);
        }
        for (POSITION s = child->GetChildren()->GetHeadPosition(); s;) {
          ECBase* sign = child->GetChildren()->GetNext(s);
          if (auto* sd = dynamic_cast<DCsvBase*>(sign->GetData(2, 0))) sd->Draw(dc, p, 0, nullptr);
        }
      }
      for (POSITION pos = chord->GetChildren()->GetHeadPosition(); pos;) {
        ECBase* child = chord->GetChildren()->GetNext(pos);
        if (child->GetEventId() == 2) dynamic_cast<DCsvBase*>(child->GetData(2, 0))->Draw(dc, origin, 0, nullptr);
      }
    }
    font->DeselectFont(dc);
  }

  // Everything: staves, barlines, group signs and the chord sheet.
  void DrawAll(CDC* dc) {
    DCsvStaff::s_staffColor = RGB(0, 0, 0);
    for (DCsvMeasure* m : staffMeasures) m->Draw(dc, CPoint(0, 0), 0, nullptr);
    for (ECBarline* b : barlines) {
      auto* d = dynamic_cast<DCsvBarline*>(b->GetData(2, 1));
      d->UpdateFrame(dc, 0);
      ASSERT_EQ(1, d->Position(nullptr, nullptr, nullptr, nullptr, 0));
      ECBase* c = b->GetParents().GetHead();
      const CPoint at = dynamic_cast<DCsvBase*>(c->GetData(2, 0))->GetPosition(0, 0, 0, 0);
      EXPECT_EQ(1, d->Draw(dc, at, 0, nullptr));
    }
    for (ECBrac* b : braces) EXPECT_EQ(1, BracData(b)->Draw(dc, CPoint(kColumnX, kColumnY), 0, nullptr));
    DCsvMeasure* sheetMeasure = dynamic_cast<DCsvMeasure*>(sheet->measure->GetData(2, 0));
    sheetMeasure->Draw(dc, CPoint(0, 0), 0, nullptr);
    DrawNotes(dc, sheetMeasure->GetPosition(0, 0, 0, 0));
  }
  static DCsvBrac* BracData(ECBase* b) { return dynamic_cast<DCsvBrac*>(b->GetData(2, 0)); }

  // Ink checks on a picture at a resolution in dots per inch.
  void CheckInk(const QImage& img, int dpi, const char* what) {
    auto px = [dpi](int twips) { return MulDiv(twips, dpi, 1440); };
    auto inkAt = [&](int x, int y, int r) { return InkIn(img, QRect(px(x) - r, px(-y) - r, 2 * r + 1, 2 * r + 1)); };
    // The final barline's thick stroke at the end of column 4, staff 1.
    const int fourEnd = kColumnX + 3 * kWidth + column->GetRuler()->GetBarlineX();
    EXPECT_GT(inkAt(fourEnd - 10, MeasureTop(1) - 2 * Space(), 1), 0) << what;
    // The bracket left of the system, halfway down staff 1 to 2.
    const int bracketX = kColumnX + BracData(braces[0])->GetX(0, 0, 0, 0);
    EXPECT_GT(InkIn(img, QRect(px(bracketX), px(-(MeasureTop(1) - kStaffGap / 2)), px(400), 3)), 0) << what;
    // The brace by the grand staff.
    const int braceX = kColumnX + BracData(braces[1])->GetX(0, 0, 0, 0);
    EXPECT_GT(InkIn(img, QRect(px(braceX), px(-MeasureTop(3)), px(BracData(braces[1])->GetWidth()) + 2,
                               px(BracData(braces[1])->GetHeight()))),
              0)
        << what;
    // Every chord left ink near its first note.
    for (ECChord* chord : sheetChords) {
      DCsvNote* first = NoteDataOf(chord->GetDescendant(37, 1));
      const CPoint p = first->GetPosition(0, 1, 0, 0) + CPoint(kSheetX, kSheetY);
      EXPECT_GT(inkAt(p.x + Width() / 2, p.y, 3), 0) << what;
    }
  }

  static constexpr int kWidth = 2400;
  std::vector<DCsvMeasure*> staffMeasures;
  std::vector<ECBarline*> barlines;
  std::vector<ECBrac*> braces;
  std::unique_ptr<ChordStaff> sheet;
  std::vector<ECChord*> sheetChords;
};

}  // namespace

TEST_F(VerticalPictures, ChordsAndASystemInAnImage) {
  const int dpi = 150;
  TwipsSurface s(MulDiv(13500, dpi, 1440), MulDiv(11000, dpi, 1440), dpi);
  DrawAll(&s.dc);
  const QImage& img = s.Image();
  img.save(QString::fromStdString(ArtifactPath("display-vertical-symbols.png")));
  CheckInk(img, dpi, "image");
}

TEST_F(VerticalPictures, ChordsAndASystemOnAPdfPage) {
  const int resolution = 150;
  const QImage page =
      PrintAndReadPdfPage("display-vertical-symbols-pdf", DMPAPER_A4, false, resolution, [this](CDC* dc) {
        dc->SetBkMode(TRANSPARENT);
        MCMusicFont* font = MCMusicFont::GetMusicFont();
        font->SetExtentDirty(1, 4);
        font->UpdateFontMetrics(dc);
        DrawAll(dc);
      });
  ASSERT_FALSE(page.isNull());
  CheckInk(page, resolution, "pdf");
}

// The brace keeps the music font's proportions at any span: its width
// grows with its height, for the grand staff and for one twice as tall,
// and it is as wide as the glyph in a font of its height drawn plainly.
TEST_F(VerticalPictures, TheBraceKeepsItsProportionsAtAnySpan) {
  const int dpi = 150;
  const int h = Space();
  double ratios[2] = {0, 0};
  for (int tall = 0; tall < 2; ++tall) {
    measures[2]->SetHeights(4 * h, 4 * h, (tall ? 20 : 10) * h);
    TwipsSurface s(MulDiv(13500, dpi, 1440), MulDiv(14000, dpi, 1440), dpi);
    DCsvBrac* brace = BracData(braces[1]);
    brace->SetFrameDirty(1);
    DrawAll(&s.dc);
    s.Image().save(QString::fromStdString(ArtifactPath(tall ? "display-brace-tall.png" : "display-brace.png")));
    ASSERT_GT(brace->GetHeight(), 0);
    ratios[tall] = brace->GetWidth() / (double)brace->GetHeight();
    MCMusicFont* font = MCMusicFont::GetMusicFont();
    CFont plain;
    CFont* previous = font->SelectTemporaryFont(&s.dc, &plain, -brace->GetHeight(), 0);
    const int natural = font->GetMusicExtent(&s.dc, 132).GetWidth();
    font->DeselectTemporaryFont(&s.dc, previous);
    EXPECT_NEAR(brace->GetWidth(), natural, natural / 20 + 2) << "span " << brace->GetHeight();
    // The brace's ink: several pixels wide across its middle.
    const int x = kColumnX + brace->GetX(0, 0, 0, 0);
    const int mid = MeasureTop(3) - brace->GetHeight() / 4;
    int widest = 0;
    for (int y = MulDiv(-mid, dpi, 1440) - 2; y <= MulDiv(-mid, dpi, 1440) + 2; ++y) {
      int run = 0;
      for (int px = MulDiv(x, dpi, 1440) - 2; px < MulDiv(x + brace->GetWidth(), dpi, 1440) + 2; ++px)
        run += qGray(s.Image().pixel(px, y)) < 128;
      widest = std::max(widest, run);
    }
    EXPECT_GE(widest, 3) << "not a hairline, span " << brace->GetHeight();
  }
  EXPECT_NEAR(ratios[1], ratios[0], ratios[0] * 0.1) << "the same proportions at twice the span";
}
