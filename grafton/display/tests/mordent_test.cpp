// Mordents and turns: the glyph by type and the place one and a half spaces
// beyond the stem end of the note, centred on it; a turn's accidental above
// or below.
#include <gtest/gtest.h>

#include "chord_support.h"
#include "display_support.h"
#include "grafton/DCsvMordent.h"
#include "kernwood/kinds/ECNoteModifier.h"

namespace {

class MordentTest : public ProfileTest {};

}  // namespace

TEST_F(MordentTest, GlyphsAndPlaceOnANote) {
  TwipsSurface s(10, 10, 96);
  // Glyph widths depend on metrics measured on a device, so they are brought up to date before a
  // width is read.
  MCMusicFont::GetMusicFont()->SetExtentDirty(1, 4);
  MCMusicFont::GetMusicFont()->UpdateFontMetrics(&s.dc);
  const int s3 = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3);
  // Indexed by mordent type. Type 4 has no glyph and answers 0, so its metrics are not asked for,
  // but it is still placed.
  const UINT glyphs[] = {77, 151, 109, 181, 0};
  for (int type = 0; type < 5; ++type) {
    for (int down = 0; down <= 1; ++down) {
      ChordStaff staff;
      ECNote* note = new ECNote;
      staff.measure->AddChild(note, 1);
      auto* noteData = dynamic_cast<DCsvNote*>(note->GetData(2, 1));
      noteData->SetValue(256, 0);
      noteData->SetStemDirection(down, 1);
      noteData->UpdateFrame(&s.dc, 0);
      ECMordent* m = new ECMordent((BYTE)type);
      note->AddChild(m, 0);
      auto* data = dynamic_cast<DCsvMordent*>(m->GetData(2, 1));
      ASSERT_TRUE(data);
      EXPECT_EQ(glyphs[type], data->GetFontFromType()) << type;
      if (glyphs[type]) {
        EXPECT_GT(MCMusicFont::GetMusicFont()->GetMusicMetrics(glyphs[type], 0).GetWidth(), 0);
      }
      // No root, staff or measure is passed: the note the mordent hangs on is enough to place it.
      ASSERT_EQ(1, data->Position(nullptr, nullptr, nullptr, nullptr, 0));
      // Centred on the note's whole width. The result is negative when the mordent is the wider: a
      // width of 180 for the note and 240 for the mordent gives -30.
      const int x = (noteData->GetWidth() - data->GetWidth()) / 2;
      // The stem end is turned into a distance from the note's own y, since the mordent's position
      // is relative to its note.
      const int tip = noteData->GetStemPosition(0).y - noteData->GetY(0, 1, 0, 0);
      // With a stem down the distance counts from the notehead, with a stem up from the stem's
      // tip. For a space of 100 that is 150, or 500 when the tip lies 350 above the note.
      EXPECT_EQ(CPoint(x, down ? 3 * s3 / 2 : tip + 3 * s3 / 2), data->GetPosition(0, 0, 0, 0)) << type << "/" << down;
    }
  }
  DCsvMordent loose;
  EXPECT_EQ(0, loose.Position(nullptr, nullptr, nullptr, nullptr, 0)) << "no carrier";
}

TEST_F(MordentTest, TurnAccidentalsAboveAndBelow) {
  const int dpi = 300;
  int above[5], below[5];
  QRect alone;  // the ink of the turn alone (type 0, drawn first)
  // Type 0 has to come first: its ink box sets the bands in which the later types are searched for
  // an accidental.
  for (int type = 0; type <= 4; ++type) {
    ChordStaff staff;
    ECNote* note = new ECNote;
    staff.measure->AddChild(note, 1);
    auto* noteData = dynamic_cast<DCsvNote*>(note->GetData(2, 1));
    noteData->SetStemDirection(1, 1);
    noteData->SetPositionDirty(0);
    ECTurn* t = new ECTurn;
    t->SetTurnType((BYTE)type);
    note->AddChild(t, 0);
    auto* data = dynamic_cast<DCsvTurn*>(t->GetData(2, 1));
    ASSERT_TRUE(data);
    // The glyph is the same for each type, so the accidental has to be drawn as a separate sign.
    EXPECT_EQ(84u, data->GetFontFromType());
    ASSERT_EQ(1, data->Position(nullptr, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(3 * MCMusicFont::GetMusicFont()->GetNoteheadHeight(3) / 2, data->GetY(0, 0, 0, 0));
    // The surface is 1000 by 2000 twips, 208 by 416 pixels at 300 dpi, with y 0 halfway down. That
    // leaves room for an accidental on either side of the turn.
    TwipsSurface s(1000 * dpi / 1440, 2000 * dpi / 1440, dpi, 100, QPoint(0, 1000 * dpi / 1440));
    data->SetPosition(300, 0, 0, 0);
    ASSERT_EQ(1, data->Draw(&s.dc, CPoint(0, 0), 0, nullptr));
    if (type == 0) alone = InkBox(s.Image());
    ASSERT_TRUE(alone.isValid());
    // The bands leave out one pixel row next to the turn on each side, so that its own edge is not
    // counted as an accidental.
    above[type] = InkIn(s.Image(), QRect(0, 0, s.image.width(), alone.top() - 1));
    below[type] = InkIn(s.Image(), QRect(0, alone.bottom() + 2, s.image.width(), s.image.height()));
    s.Image().save(QString::fromStdString(ArtifactPath("turn_" + std::to_string(type) + ".png")));
  }
  EXPECT_EQ(0, above[0] + below[0]) << "the turn alone";
  for (int type : {1, 3}) {
    EXPECT_GT(above[type], 0) << type;
    EXPECT_EQ(0, below[type]) << type;
  }
  for (int type : {2, 4}) {
    EXPECT_GT(below[type], 0) << type;
    EXPECT_EQ(0, above[type]) << type;
  }
}
