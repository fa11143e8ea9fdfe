// Trills: the lift above the note, the sign's own piece, the accidental
// above the sign, the wave along a tie chain over a barline and a break,
// the wave gone with the tie, the lower hand of a grand staff and a font
// without the wave's glyph.
#include <gtest/gtest.h>

#include "grafton/DCsvTrill.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "spanner_support.h"

namespace {

class TrillTest : public SpannerTest {
 protected:
  DCsvTrill* AddTrill(ECNote* note, BYTE type = 0, int voice = 0) {
    auto* trill = new ECTrill(type);
    trill->SetTime(note->GetTime());
    trill->SetVoiceTrack(voice, note->GetTrack());
    note->AddChild(trill, 1);
    return dynamic_cast<DCsvTrill*>(trill->GetData(2, 1));
  }
  // The sign's place: the ruler's x of the note's time, lifted by h.
  CPoint SignAt(int n, int quarter, int track = 1) {
    return CPoint(ColumnX(n) + kQuarter * quarter, MeasureOrigin(track, n).y);
  }
  static int Width(UINT glyph) { return MCMusicFont::GetMusicFont()->GetMusicMetrics(glyph, 0).GetWidth(); }
};

// Centre of the dark pixels of an image that are not dark in another.
QPointF ExtraInkCentre(const QImage& with, const QImage& without) {
  double sx = 0, sy = 0;
  int n = 0;
  for (int y = 0; y < with.height(); ++y)
    for (int x = 0; x < with.width(); ++x)
      if (qGray(with.pixel(x, y)) < 128 && qGray(without.pixel(x, y)) >= 128) sx += x, sy += y, ++n;
  return n ? QPointF(sx / n, sy / n) : QPointF(-1, -1);
}

}  // namespace

TEST_F(TrillTest, LiftedAboveTheStemEndOrTwoSpacesAndSpanningTheSign) {
  struct Case {
    int step;
    const char* what;
  } cases[] = {{0, "high note: 1.5 H over the stem end"}, {12, "low note: at least 2 H"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ECNote* note = AddNote(1, 1, 1, c.step, 0);
    DCsvTrill* trill = AddTrill(note);
    Layout();
    ASSERT_EQ(0, trill->PositionDirty());
    EXPECT_EQ(0, trill->IsWaveShown());
    ASSERT_EQ(1, trill->GetSplitSize());
    const int lift = std::max(NoteData(note)->GetStemPosition(0).y + 3 * H() / 2, 2 * H());
    const CPoint start = SignAt(1, 1) + CPoint(0, lift);
    EXPECT_EQ(start, trill->GetPosition(0, 0, 0, 0));
    EXPECT_EQ(start + CPoint(Width(217), 0), trill->GetPosition(0, 0, 1, 0));
    EXPECT_EQ(PageOf(note, 1, 1), trill->GetAnchor(0));
    cs->GetMeasure(1, 1)->RemoveChildren(1);
  }
}

TEST_F(TrillTest, TypeTwoDrawsTheNaturalCentredTwoSpacesAboveTheSign) {
  ECNote* note = AddNote(1, 1, 1, 4, 1);
  DCsvTrill* plain = AddTrill(note, 0);
  Layout();
  TwipsSurface without(600, 500, 96), with(600, 500, 96);
  EXPECT_EQ(128, plain->Draw(&without.dc, plain->GetAnchor(0), 0, nullptr));
  const QImage signOnly = without.Image();
  static_cast<ECTrill*>(plain->GetOwner())->SetTrillType(2);
  EXPECT_EQ(128, plain->Draw(&with.dc, plain->GetAnchor(0), 0, nullptr));
  const QPointF extra = ExtraInkCentre(with.Image(), signOnly);
  ASSERT_GE(extra.x(), 0) << "the natural is drawn";
  // The sign's box, from its metrics, in pixels.
  const CPoint at = plain->GetPosition(0, 0, 0, 0);
  const MCMusicFont::MusicFontMetrics sign = MCMusicFont::GetMusicFont()->GetMusicMetrics(217, 0);
  const QRect box = with.ToDevice(CRect(at.x, at.y, at.x + sign.GetWidth(), at.y - 10));
  EXPECT_NEAR((box.left() + box.right()) / 2.0, extra.x(), 3.0) << "centred over the sign";
  const QRect twoSpaces = with.ToDevice(CRect(0, 2 * H(), 10, 0));
  QImage blank(signOnly.size(), QImage::Format_RGB32);
  blank.fill(Qt::white);
  const QPointF signCentre = ExtraInkCentre(signOnly, blank);
  EXPECT_NEAR(signCentre.y() - twoSpaces.height(), extra.y(), H() * 96 / 1440.0) << "two spaces higher";
}

TEST_F(TrillTest, WaveAlongTheTieChainOverABarlineAndABreakGoneWithTheTie) {
  const int w = Width('~');
  ASSERT_GT(w, 0);
  // Tied from measure 1 over the barline to measure 2, then over the break
  // to measure 3.
  ECNote* a = AddNote(1, 1, 3, 4, 1);
  ECNote* b = AddNote(1, 2, 3, 4, 1);
  ECNote* c = AddNote(1, 3, 1, 4, 1);
  ECTie* t1 = Link<ECTie>({a, b});
  Link<ECTie>({b, c});
  DCsvTrill* trill = AddTrill(a);
  Layout();
  ASSERT_EQ(0, trill->PositionDirty());
  EXPECT_EQ(1, trill->IsWaveShown());
  ASSERT_EQ(2, trill->GetSplitSize());
  const int y = trill->GetPosition(0, 0, 0, 0).y;
  EXPECT_EQ(SignAt(1, 3).x, trill->GetPosition(0, 0, 0, 0).x);
  EXPECT_EQ(CPoint(ColumnX(2) + kColumnWidth, y), trill->GetPosition(0, 0, 1, 0));
  const CPoint s1 = trill->GetPosition(0, 0, 0, 1), e1 = trill->GetPosition(0, 0, 1, 1);
  EXPECT_EQ(ColumnX(3), s1.x);
  EXPECT_EQ(SignAt(3, 1).x, e1.x) << "to the last tied note";
  EXPECT_EQ(s1.y, e1.y);
  TwipsSurface s(900, 1100, 96);
  EXPECT_EQ(128, trill->Draw(&s.dc, trill->GetAnchor(0), 0, nullptr));
  const QImage& image = s.Image();
  // Waves over the barline up to the system's end, and on the next system
  // from its start (no sign there) to the last note.
  EXPECT_GT(InkIn(image, s.ToDevice(CRect(ColumnX(2) - w, y + H(), ColumnX(2) + w, y - H()))), 0);
  EXPECT_GT(InkIn(image, s.ToDevice(CRect(ColumnX(3), s1.y + H(), ColumnX(3) + w, s1.y - H()))), 0);
  EXPECT_EQ(0, InkIn(image, s.ToDevice(CRect(e1.x + w + 30, s1.y + 2 * H(), e1.x + 6 * w, s1.y - 2 * H()))));
  // A font without "~": the sign alone, and drawing ends.
  MCMusicFont::MusicFontMetrics saved = MCMusicFont::s_sizeTable['~'];
  MCMusicFont::s_sizeTable['~'] = MCMusicFont::MusicFontMetrics();
  TwipsSurface bare(900, 1100, 96);
  EXPECT_EQ(128, trill->Draw(&bare.dc, trill->GetAnchor(0), 0, nullptr));
  MCMusicFont::s_sizeTable['~'] = saved;
  EXPECT_EQ(0, InkIn(bare.Image(), bare.ToDevice(CRect(ColumnX(3), s1.y + H(), ColumnX(3) + w, s1.y - H()))));
  // Without the tie the wave goes at the next layout.
  t1->RemoveChildren(0);
  cs->GetMeasure(1, 1)->RemoveChild(t1, 1);
  trill->SetPositionDirty(1);
  Layout();
  EXPECT_EQ(0, trill->IsWaveShown());
  EXPECT_EQ(1, trill->GetSplitSize());
}

TEST_F(TrillTest, TheLowerHandOfAGrandStaffTakesItsOffset) {
  Staff(1)->SetStaffType(1);
  MeasureData(1, 1)->SetLeftHandOffset(-1800);
  ECNote* note = AddNote(1, 1, 2, 16, 1, 4);
  DCsvTrill* trill = AddTrill(note, 0, 4);
  Layout();
  ASSERT_EQ(0, trill->PositionDirty());
  const int lift = std::max(NoteData(note)->GetY(0, 1, 0, 0) + 3 * H() / 2, 2 * H());
  EXPECT_EQ(SignAt(1, 2) + CPoint(0, lift - 1800), trill->GetPosition(0, 0, 0, 0));
}
