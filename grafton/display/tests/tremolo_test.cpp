// Tremolos: the glyph by type, the place on the stem, and on chords shown on
// the anchor note only: suppressed elsewhere, shown again when the chord
// changes, the user's hidden flag never touched.
#include <gtest/gtest.h>

#include "chord_support.h"
#include "display_support.h"
#include "grafton/DCsvTremolo.h"
#include "kernwood/kinds/ECNoteModifier.h"

namespace {

// Hangs tremolos on lone notes and on chords, then compares their glyph, place and visibility with
// what the notehead sizes and the chord's anchor note call for. No layout walk runs here: the
// tests set the stems, call Position themselves and only then read the results. After a change to
// the chord, Position has to be called again before the suppressed flag is read.
class TremoloTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    TwipsSurface s(10, 10, 96);
    // Expected places are worked out from notehead and glyph sizes, so the font's metrics are
    // marked stale and measured again before each test.
    MCMusicFont::GetMusicFont()->SetExtentDirty(1, 4);
    MCMusicFont::GetMusicFont()->UpdateFontMetrics(&s.dc);
  }
};

// The carrier may be a note or a chord; it takes the tremolo as its child, and the caller gets
// only the display data.
DCsvTremolo* AddTremolo(ECBase* carrier, int type) {
  ECTremolo* t = new ECTremolo((BYTE)type);
  carrier->AddChild(t, 0);
  return dynamic_cast<DCsvTremolo*>(t->GetData(2, 1));
}

}  // namespace

TEST_F(TremoloTest, GlyphsAndPlaceOnALoneNote) {
  // Indexed by type; 0 marks the type without a glyph, which is still positioned but has no width
  // to check.
  const UINT glyphs[] = {33, 64, 190, 0};
  const int s3 = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3);
  const int w3 = MCMusicFont::GetMusicFont()->GetNoteheadWidth(3);
  for (int type = 0; type < 4; ++type) {
    for (int down = 0; down <= 1; ++down) {
      ChordStaff staff;
      ECNote* note = new ECNote;
      staff.measure->AddChild(note, 1);
      auto* noteData = dynamic_cast<DCsvNote*>(note->GetData(2, 1));
      noteData->SetStemDirection(down, 1);
      DCsvTremolo* t = AddTremolo(note, type);
      ASSERT_TRUE(t);
      EXPECT_EQ(glyphs[type], t->GetFontFromType()) << type;
      if (glyphs[type]) {
        EXPECT_GT(MCMusicFont::GetMusicFont()->GetMusicMetrics(glyphs[type], 0).GetWidth(), 0);
      }
      ASSERT_EQ(1, t->Position(nullptr, nullptr, nullptr, nullptr, 0));
      const int w = t->GetWidth(), h = t->GetHeight();
      // The mark is centred on the notehead's left edge for a stem down and on its right edge for
      // a stem up. With a head 100 high and a mark 80 high, y is -150 - 80 = -230 below and 150
      // above: the mark's own height is taken off only when it hangs below.
      EXPECT_EQ(down ? CPoint(-w / 2, -3 * s3 / 2 - h) : CPoint(w3 - w / 2, 3 * s3 / 2), t->GetPosition(0, 0, 0, 0))
          << type << "/" << down;
      EXPECT_EQ(0, t->IsSuppressed());
    }
  }
}

TEST_F(TremoloTest, OnChordsOnlyTheAnchorNoteShowsIt) {
  ChordStaff staff;
  std::vector<ECNote*> notes;
  ECChord* chord = staff.AddChord({{60}, {64}, {67}}, &notes);
  DCsvChord* chordData = ChordData(chord);
  // The direction alone is not enough: the chord is assembled again so that its anchor note
  // follows the new stems.
  auto stems = [&](int down) {
    chordData->SetStemDirection(down, 1);
    chordData->Assemble(0);
  };
  stems(1);
  DCsvNote* anchorDown = chordData->GetAnchorNote(1);
  ECNote* bottom = notes[0];
  // If the bottom note were the anchor, the suppression checks below would test nothing, so the
  // test stops here.
  ASSERT_NE(NoteDataOf(bottom), anchorDown) << "stem down: the anchor is not the bottom note";
  DCsvTremolo* t = AddTremolo(bottom, 1);
  TwipsSurface s(200, 200, 96, 100, QPoint(50, 100));
  ASSERT_EQ(1, t->Position(nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(1, t->IsSuppressed());
  EXPECT_EQ(0, t->IsHidden()) << "the user's flag stays";
  EXPECT_EQ(128, t->Draw(&s.dc, CPoint(0, 0), 0, nullptr));
  // With the position marked clean, a stale position cannot be the reason for the 128; it has to
  // come from the suppression.
  t->SetPositionDirty(0);
  EXPECT_EQ(128, t->HitTest(&s.dc, 0, t->GetPosition(0, 1, 0, 0), CPoint(0, 0), 0));

  // The chord changes: stems up make the bottom note the anchor.
  stems(0);
  ASSERT_EQ(NoteDataOf(bottom), chordData->GetAnchorNote(1));
  ASSERT_EQ(1, t->Position(nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(0, t->IsSuppressed());
  EXPECT_EQ(1, t->Draw(&s.dc, CPoint(0, 0), 0, nullptr));
  EXPECT_TRUE(InkBox(s.Image()).isValid());

  // On the chord itself: never the anchor note.
  DCsvTremolo* onChord = AddTremolo(chord, 0);
  ASSERT_EQ(1, onChord->Position(nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(1, onChord->IsSuppressed());
  EXPECT_EQ(0, onChord->IsHidden());
}
