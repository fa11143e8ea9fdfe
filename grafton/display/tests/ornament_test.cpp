// Ornaments on notes in a laid-out score: the glyph by type, where it stands
// on an untied note, a shake repeated and a fall drawn once over a tie chain
// that crosses a system break, the palette sample, and a shake that cannot
// step because its glyph has no width.
#include <gtest/gtest.h>

#include <vector>

#include "grafton/ACPosition.h"
#include "grafton/DCsvKinds.h"
#include "grafton/DCsvNotate.h"
#include "grafton/DCsvOrnament.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/kinds/ECTuplet.h"
#include "marks_support.h"

namespace {

class OrnamentTest : public MarksScoreTest {
 protected:
  // A note on staff 1 a number of quarters into measure n, placed on the
  // middle line by hand as positioning would.
  ECNote* AddNote(int n, int quarters, int down) {
    ECMeasure* measure = cs->GetMeasure(1, n);
    ECNote* note = new ECNote;
    MCTime t = At(n, quarters);
    note->SetTime(&t);
    measure->AddChild(note, 1);
    auto* data = dynamic_cast<DCsvNote*>(note->GetData(2, 1));
    EXPECT_NE(data, nullptr);
    data->GetSpelling().SetPitch(71, 0, 1);
    data->SetValue(256, 0);
    data->SetStemDirection(down, 1);
    TwipsSurface s(10, 10, 96);
    data->UpdateFrame(&s.dc, 0);
    data->SetPosition(600 * quarters, MiddleLine(), 0, 0);
    data->SetPositionDirty(0);
    return note;
  }
  static int MiddleLine() { return -2 * H(); }
  ECTie* Tie(ECNote* earlier, ECNote* later) {
    // A tie stands at the time of the note it leaves.
    ECTie* tie = new ECTie;
    tie->SetTime(earlier->GetTime());
    cs->GetMeasure(1, 1)->AddChild(tie, 0);
    tie->AddChild(earlier, 0);
    tie->AddChild(later, 0);
    return tie;
  }
  DCsvOrnament* Add(ECNote* note, BYTE type) {
    auto* o = new ECOrnament(type);
    note->AddChild(o, 0);
    auto* data = dynamic_cast<DCsvOrnament*>(o->GetData(2, 1));
    EXPECT_NE(data, nullptr);
    return data;
  }
  int Place(DCsvOrnament* d) { return d->Position(conductor, Staff(1), nullptr, nullptr, 0); }
  static CPoint NoteOrigin(ECNote* note) {
    return dynamic_cast<DCsvBase*>(note->GetData(2, 0))->GetVirtualPosition(0, 1, 0, 0);
  }
  // The glyph drawn by hand at each point, in the size and colour the
  // ornament draws with.
  static void DrawGlyphs(CDC* dc, UINT glyph, const std::vector<CPoint>& at) {
    MCMusicFont* font = MCMusicFont::GetMusicFont();
    font->SetFontColor(RGB(0, 0, 0));
    font->SelectFont(dc, 0);
    const char c = (char)glyph;
    for (CPoint p : at) dc->TextOut(p.x, p.y, &c, 1);
    font->DeselectFont(dc);
  }
  static int GlyphStep(CDC* dc, UINT glyph) {
    MCMusicFont* font = MCMusicFont::GetMusicFont();
    font->SelectFont(dc, 0);
    const char c = (char)glyph;
    const int step = dc->GetTextExtent(&c, 1).cx;
    font->DeselectFont(dc);
    return step;
  }
};

}  // namespace

TEST_F(OrnamentTest, GlyphAndPlaceOnAnUntiedNote) {
  const int s3 = H(), w3 = MCMusicFont::GetMusicFont()->GetNoteheadWidth(3);
  struct Case {
    BYTE type;
    UINT glyph;
    int splitType;
  } cases[] = {{0, 127, 0}, {1, 100, 1}, {2, 128, 1}, {3, 128, 0}, {4, 216, 2}, {5, 135, 1}, {6, 230, 0}, {7, 0, 0}};
  for (const Case& c : cases) {
    for (int down : {0, 1}) {
      ECNote* note = AddNote(1, 1, down);
      auto* noteData = dynamic_cast<DCsvNote*>(note->GetData(2, 0));
      DCsvOrnament* d = Add(note, c.type);
      EXPECT_EQ(c.glyph, d->GetFontFromType()) << (int)c.type;
      EXPECT_EQ(c.splitType, d->GetSplitType()) << (int)c.type;
      ASSERT_EQ(1, Place(d)) << (int)c.type;
      const int w = d->GetWidth(), y = MiddleLine();
      const int tip = noteData->GetStemPosition(0).y;
      const int above = down ? y + 3 * s3 / 2 : tip + 3 * s3 / 2;
      const CPoint offsets[8] = {{(noteData->GetWidth() - w) / 2, above},
                                 {w3 + w3 / 2, y - 2 * s3},
                                 {w3 + w3 / 2, y},
                                 {-w - w3 / 2, y - 2 * s3},
                                 {0, above},
                                 {w3 + w3 / 2, y},
                                 {-w - w3 / 2, y},
                                 {w3 + w3 / 2, y}};
      // The note's own time on the column's ruler, on the staff's top line.
      const CPoint at = CPoint(ColumnX(1) + 600, StaffTop(1, 1)) + offsets[c.type];
      ASSERT_EQ(1, d->GetSplitSize());
      EXPECT_EQ(0, d->GetSplit());
      EXPECT_EQ(at, d->GetPosition(0, 1, 0, 0)) << (int)c.type << " down " << down;
      EXPECT_EQ(at, d->GetPosition(0, 1, 1, 0)) << (int)c.type << " down " << down;

      // Drawn once where it stands, from the origin the walk gives the
      // note's children.
      TwipsSurface s(450, 600, 96), expected(450, 600, 96);
      EXPECT_EQ(128, d->Draw(&s.dc, NoteOrigin(note), 0, nullptr));
      if (c.glyph) DrawGlyphs(&expected.dc, c.glyph, {at});
      EXPECT_TRUE(s.Image() == expected.Image()) << (int)c.type << " down " << down;
      if (c.glyph) {
        EXPECT_GT(InkIn(s.Image(), QRect(0, 0, 450, 600)), 10) << (int)c.type;
      }
      // The frame from the note: wider by the glyph on the side it reaches.
      CRect f;
      d->GetFrame(0, &f, 1, 0, 0);
      const int left = at.x - (c.type == 3 || c.type == 6 ? w : 0);
      const int right = at.x + w + (c.type == 1 || c.type == 2 || c.type == 5 ? w : 0);
      EXPECT_EQ(left - NoteOrigin(note).x, f.left) << (int)c.type;
      EXPECT_EQ(right - NoteOrigin(note).x, f.right) << (int)c.type;
    }
  }
  // Not placed without a conductor root or a note above it.
  ECNote* note = AddNote(1, 0, 0);
  DCsvOrnament* d = Add(note, 1);
  EXPECT_EQ(0, d->Position(Staff(1), Staff(1), nullptr, nullptr, 0));
  DCsvOrnament loose;
  EXPECT_EQ(0, loose.Position(conductor, Staff(1), nullptr, nullptr, 0));
}

TEST_F(OrnamentTest, AcrossASystemBreakAShakeRepeatsAndAFallEndsTheChain) {
  // From the third quarter of measure 2 (first system) to the second quarter
  // of measure 3 (second system), tied.
  const int w3 = MCMusicFont::GetMusicFont()->GetNoteheadWidth(3);
  for (BYTE type : {BYTE(4), BYTE(1), BYTE(0)}) {
    ECNote* head = AddNote(2, 2, 1);
    ECNote* tail = AddNote(3, 1, 1);
    ECTie* tie = Tie(head, tail);
    // Carried by the tail: the chain is the same.
    DCsvOrnament* d = Add(tail, type);
    ASSERT_EQ(1, Place(d));
    ASSERT_EQ(2, d->GetSplitSize()) << (int)type;
    EXPECT_EQ(1, d->GetSplit());
    const int y = MiddleLine(), s3 = H();
    const CPoint off =
        type == 1
            ? CPoint(w3 + w3 / 2, y - 2 * s3)
            : CPoint(type == 4 ? 0 : (dynamic_cast<DCsvBase*>(head->GetData(2, 0))->GetWidth() - d->GetWidth()) / 2,
                     y + 3 * s3 / 2);
    const CPoint s0 = CPoint(ColumnX(2) + 1200, StaffTop(2, 1)) + off;
    const CPoint e0(ColumnX(2) + kColumnWidth, s0.y);
    const CPoint e1 = CPoint(ColumnX(3) + 600, StaffTop(3, 1)) + off;
    const CPoint s1(ColumnX(3), e1.y);
    EXPECT_EQ(s0, d->GetPosition(0, 1, 0, 0)) << (int)type;
    EXPECT_EQ(e0, d->GetPosition(0, 1, 1, 0)) << (int)type;
    EXPECT_EQ(s1, d->GetPosition(0, 1, 0, 1)) << (int)type;
    EXPECT_EQ(e1, d->GetPosition(0, 1, 1, 1)) << (int)type;

    TwipsSurface s(450, 600, 96), expected(450, 600, 96);
    ASSERT_EQ(128, d->Draw(&s.dc, NoteOrigin(head), 0, nullptr));
    std::vector<CPoint> at;
    if (type == 4) {
      const int step = GlyphStep(&expected.dc, 216);
      ASSERT_GT(step, 0);
      for (int x = s0.x; x < e0.x; x += step) at.push_back(CPoint(x, s0.y));
      for (int x = s1.x; x < e1.x; x += step) at.push_back(CPoint(x, s1.y));
      EXPECT_GT(at.size(), 4u);
    } else if (type == 1) {
      at.push_back(CPoint(e1.x, s1.y));
    } else {
      at.push_back(s0);
    }
    DrawGlyphs(&expected.dc, d->GetFontFromType(), at);
    EXPECT_TRUE(s.Image() == expected.Image()) << (int)type;
    // Ink on both systems for the shake, on the second only for the fall, on
    // the first only for the bend.
    const QRect first = s.ToDevice(CRect(0, kSystemY[0], 6000, kSystemY[1]));
    const QRect second = s.ToDevice(CRect(0, kSystemY[1], 6000, kSystemY[1] - 5000));
    EXPECT_EQ(type != 1, InkIn(s.Image(), first) > 0) << (int)type;
    EXPECT_EQ(type != 0, InkIn(s.Image(), second) > 0) << (int)type;
    if (type == 4) s.Image().save(QString::fromStdString(ArtifactPath("ornament_shake_break.png")));

    // Untied, placed again: the record is cut back to one piece.
    tie->RemoveChild(tail, 0);
    ASSERT_EQ(1, Place(d));
    EXPECT_EQ(1, d->GetSplitSize()) << (int)type;
    EXPECT_EQ(0, d->GetSplit()) << (int)type;
  }
}

TEST_F(OrnamentTest, AShakeWhoseGlyphHasNoWidthIsDrawnOnce) {
  // Zoomed so far out that the shake's glyph advances no pixel: stepping by
  // its width would never reach the end.
  ECNote* head = AddNote(1, 0, 1);
  ECNote* tail = AddNote(1, 3, 1);
  Tie(head, tail);
  DCsvOrnament* d = Add(head, 4);
  ASSERT_EQ(1, Place(d));
  const CPoint s = d->GetPosition(0, 1, 0, 0), e = d->GetPosition(0, 1, 1, 0);
  ASSERT_LT(s.x, e.x);
  TwipsSurface tiny(40, 40, 96, 3), expected(40, 40, 96, 3);
  ASSERT_EQ(0, GlyphStep(&tiny.dc, 216));
  EXPECT_EQ(128, d->Draw(&tiny.dc, NoteOrigin(head), 0, nullptr));
  DrawGlyphs(&expected.dc, 216, {s});
  EXPECT_TRUE(tiny.Image() == expected.Image());
}

TEST_F(OrnamentTest, PaletteSampleCentredAndAShakeAcrossOneGlyph) {
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  LOGFONT before;
  font->SaveLogFont(&before, nullptr);
  for (BYTE type : {BYTE(1), BYTE(4), BYTE(6)}) {
    ECOrnament element(type);
    auto* d = dynamic_cast<DCsvOrnament*>(element.GetData(2, 1));
    ASSERT_NE(d, nullptr);
    TwipsSurface s(400, 200, 96);
    CRect rect(100, -100, 1300, -700);
    ASSERT_EQ(1, d->DrawInRect(&s.dc, &rect));
    const QRect ink = InkBox(s.Image());
    ASSERT_TRUE(ink.isValid()) << (int)type;
    const QRect box = s.ToDevice(rect);
    EXPECT_NEAR(box.center().x(), ink.center().x(), 3) << (int)type;
    EXPECT_NEAR(box.center().y(), ink.center().y(), 3) << (int)type;
    // The sample's piece spans the glyph: a shake draws it once.
    EXPECT_EQ(1, d->GetSplitSize());
    const CPoint a = d->GetPosition(0, 1, 0, 0), b = d->GetPosition(0, 1, 1, 0);
    EXPECT_NEAR(type == 4 ? d->GetWidth() : 0, b.x - a.x, 1) << (int)type;
    EXPECT_LT(ink.width(), s.ToDevice(CRect(0, 0, 2 * d->GetWidth(), -10)).width()) << (int)type;
  }
  LOGFONT after;
  font->SaveLogFont(&after, nullptr);
  EXPECT_EQ(before.lfHeight, after.lfHeight) << "the font's height is put back";
}

TEST_F(OrnamentTest, TheViewsWalkPlacesOrnamentsAndTupletsByTheirOwnStaff) {
  // Ornaments and tuplets are placed after the rest of the walk, when the
  // walk last met staff 2's last measure.
  ECNote* note = AddNote(1, 1, 1);
  DCsvOrnament* ornament = Add(note, 1);
  auto* tuplet = new ECTuplet(3, 2, 3);
  MCTime at = At(1, 2);
  tuplet->SetTime(&at);
  cs->GetMeasure(1, 1)->AddChild(tuplet, 1);
  for (int i = 0; i < 3; ++i) {
    auto* member = new ECNote;
    MCTime t = At(1, 2);
    member->SetTime(&t);
    member->SetVoiceTrack(1, 1);  // an odd voice: below in a measure of several
    tuplet->AddChild(member, 1);
    auto* d = dynamic_cast<DCsvNote*>(member->GetData(2, 1));
    d->GetSpelling().SetPitch(71, 0, 1);
    d->SetPositionDirty(0);
  }
  auto* tupletData = dynamic_cast<DCsvTuplet*>(tuplet->GetData(2, 1));
  MeasureData(1, 1)->SetVoices(0x02, 0);  // one voice here
  MeasureData(2, 4)->SetVoices(0x03, 0);  // two in the measure walked last
  ACPosition position;
  position.Apply(conductor);
  position.DoLast();
  EXPECT_EQ(0, ornament->PositionDirty());
  const int w3 = MCMusicFont::GetMusicFont()->GetNoteheadWidth(3);
  EXPECT_EQ(CPoint(ColumnX(1) + 600, StaffTop(1, 1)) + CPoint(w3 + w3 / 2, MiddleLine() - 2 * H()),
            ornament->GetPosition(0, 1, 0, 0));
  EXPECT_EQ(0, tupletData->PositionDirty());
  EXPECT_EQ(0, tupletData->GetTupletLocation()) << "its own measure has one voice";
}

TEST_F(OrnamentTest, PrintedPageShowsAShakeOnBothSystemsAndAFallAtTheEnd) {
  ECNote* head = AddNote(2, 2, 1);
  ECNote* tail = AddNote(3, 1, 1);
  Tie(head, tail);
  DCsvOrnament* shake = Add(head, 4);
  ECNote* other = AddNote(1, 0, 1);
  ECNote* otherTail = AddNote(1, 3, 1);
  Tie(other, otherTail);
  DCsvOrnament* fall = Add(other, 1);
  ASSERT_EQ(1, Place(shake));
  ASSERT_EQ(1, Place(fall));
  // The score's points lie below the paper's top left: 720 twips in.
  const CPoint margin(720, -720);
  const int dpi = 150;
  const QImage page = PrintAndReadPdfPage("ornaments_page", DMPAPER_LETTER, false, dpi, [&](CDC* dc) {
    dc->SetBkMode(TRANSPARENT);
    shake->Draw(dc, NoteOrigin(head) + margin, 0, nullptr);
    fall->Draw(dc, NoteOrigin(other) + margin, 0, nullptr);
  });
  ASSERT_FALSE(page.isNull());
  auto band = [&](CPoint from, CPoint to) {
    return PagePixels(CRect(from.x, from.y + 3 * H(), to.x, from.y - 3 * H()) + margin, dpi);
  };
  // The shake along both pieces, the fall only at the end of its chain.
  for (int piece = 0; piece < 2; ++piece) {
    const CPoint s = shake->GetPosition(0, 1, 0, piece), e = shake->GetPosition(0, 1, 1, piece);
    EXPECT_GT(InkIn(page, band(s, CPoint(s.x + (e.x - s.x) / 3, s.y))), 5) << piece;
    EXPECT_GT(InkIn(page, band(CPoint(e.x - (e.x - s.x) / 3, s.y), e)), 5) << piece;
  }
  const CPoint s = fall->GetPosition(0, 1, 0, 0), e = fall->GetPosition(0, 1, 1, 0);
  EXPECT_EQ(0, InkIn(page, band(CPoint(s.x - 300, s.y), CPoint(e.x - 300, s.y)))) << "nothing before the end";
  EXPECT_GT(InkIn(page, band(e, CPoint(e.x + fall->GetWidth(), e.y))), 5);
}
