// Mordents: the glyph by type and the place one and a half spaces beyond the
// stem end of the note, centred on it.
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
  MCMusicFont::GetMusicFont()->SetExtentDirty(1, 4);
  MCMusicFont::GetMusicFont()->UpdateFontMetrics(&s.dc);
  const int s3 = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3);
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
      if (glyphs[type]) EXPECT_GT(MCMusicFont::GetMusicFont()->GetMusicMetrics(glyphs[type], 0).GetWidth(), 0);
      ASSERT_EQ(1, data->Position(nullptr, nullptr, nullptr, nullptr, 0));
      const int x = (noteData->GetWidth() - data->GetWidth()) / 2;
      const int tip = noteData->GetStemPosition(0).y - noteData->GetY(0, 1, 0, 0);
      EXPECT_EQ(CPoint(x, down ? 3 * s3 / 2 : tip + 3 * s3 / 2), data->GetPosition(0, 0, 0, 0)) << type << "/" << down;
    }
  }
  DCsvMordent loose;
  EXPECT_EQ(0, loose.Position(nullptr, nullptr, nullptr, nullptr, 0)) << "no carrier";
}
