// Grace notes: placed against their parent note, slashes and their
// overrides, the note's grouping of its grace notes (through the grouping
// action), drawn alone and in the score.
#include <gtest/gtest.h>

#include "chord_support.h"
#include "display_support.h"
#include "grafton/ACHitTest.h"
#include "grafton/DCsvBeam.h"
#include "grafton/DCsvGraceNote.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECNoteModifier.h"

namespace {

// Position, the slash line and the group spacing are all computed from the music font's tables, so
// each test starts with these measured afresh. The small surface only lends its device context for
// measuring and can go when SetUp returns. The check on the grace notehead height keeps the tests
// from passing on an empty table, where every expected distance would be 0.
class GraceNoteTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    TwipsSurface s(10, 10, 96);
    MCMusicFont::GetMusicFont()->SetExtentDirty(1, 4);
    MCMusicFont::GetMusicFont()->UpdateFontMetrics(&s.dc);
    ASSERT_GT(MCMusicFont::GetMusicFont()->GetNoteheadHeight(1), 4);
  }
};

// A note in the chord fixture's measure with grace notes of given pitches.
struct GraceScene {
  ChordStaff staff;
  ECNote* note = new ECNote;
  DCsvNote* noteData = nullptr;
  std::vector<ECGraceNote*> graces;

  // The note joins the measure, and each grace note the note, before its display data is asked
  // for. The 1 passed to GetData here differs from the 0 in Grace(), which expects the data to be
  // there already. Each grace note starts as an eighth, value 128.
  GraceScene(int midi, std::initializer_list<int> gracePitches) {
    note->GetTime()->SetTicks(0, MCTime::GlobalPPQ);
    staff.measure->AddChild(note, 1);
    noteData = dynamic_cast<DCsvNote*>(note->GetData(2, 1));
    noteData->GetSpelling().SetPitch((BYTE)midi, 0, 1);
    for (int p : gracePitches) {
      ECGraceNote* g = new ECGraceNote;
      note->AddChild(g, 0);
      auto* d = dynamic_cast<DCsvGraceNote*>(g->GetData(2, 1));
      d->GetSpelling().SetPitch((BYTE)p, 0, 1);
      d->SetValue(128, 0);
      graces.push_back(g);
    }
  }
  DCsvGraceNote* Grace(size_t i) { return dynamic_cast<DCsvGraceNote*>(graces[i]->GetData(2, 0)); }
};

}  // namespace

TEST_F(GraceNoteTest, PlacedAgainstTheParentNote) {
  GraceScene s(67, {67, 72, 60});
  // Distances are in spaces of the normal size, index 0, although the grace notes themselves are
  // drawn smaller.
  const int space = MCMusicFont::GetMusicFont()->GetNoteheadHeight(0);
  for (size_t i = 0; i < 3; ++i) ASSERT_EQ(1, s.Grace(i)->Position(nullptr, nullptr, nullptr, nullptr, 0)) << i;
  EXPECT_EQ(0, s.Grace(0)->GetY(0, 0, 0, 0)) << "same pitch";
  // C5 is a fourth (one and a half spaces) above G4; C4 a fifth below.
  EXPECT_EQ(3 * space / 2, s.Grace(1)->GetY(0, 0, 0, 0));
  // G4 down to C4 is four steps of half a space each; y grows upward, so the result is negative.
  EXPECT_EQ(-2 * space, s.Grace(2)->GetY(0, 0, 0, 0));
  DCsvGraceNote loose;
  EXPECT_EQ(0, loose.Position(nullptr, nullptr, nullptr, nullptr, 0)) << "no parent note";
  EXPECT_EQ(1, loose.IsGrace());
}

TEST_F(GraceNoteTest, SlashOverridesAndItsPlace) {
  DCsvGraceNote g;
  EXPECT_EQ(1, g.GetSlash());
  EXPECT_EQ(1, g.GetSlur());
  struct Step {
    int slash, override, expected;
  } steps[] = {{0, 1, 0}, {1, 0, 0}, {1, 1, 1}, {0, 0, 1}};
  // One object goes through all the rows, so their order matters: the override to 0 in the first
  // row withstands the plain 1 in the second, and the override to 1 in the third withstands the
  // plain 0 in the fourth.
  for (const Step& st : steps) {
    g.SetSlash(st.slash, st.override);
    EXPECT_EQ(st.expected, g.GetSlash()) << st.slash << "," << st.override;
  }
  g.SetSlur(0, 1);
  g.SetSlur(1, 0);
  EXPECT_EQ(0, g.GetSlur());

  // A 16th's slash ends one grace space higher than an eighth's (stem up),
  // lower with the stem down.
  const int s = MCMusicFont::GetMusicFont()->GetNoteheadHeight(1);
  for (int down = 0; down <= 1; ++down) {
    CPoint f8, t8, f16, t16;
    DCsvGraceNote eighth, sixteenth;
    eighth.SetValue(128, 0);
    sixteenth.SetValue(64, 0);
    eighth.SetStemDirection(down, 1);
    sixteenth.SetStemDirection(down, 1);
    eighth.GetSlashLine(0, &f8, &t8);
    sixteenth.GetSlashLine(0, &f16, &t16);
    // Both slashes start at the same point, so the difference in y below comes from their ends
    // alone.
    EXPECT_EQ(f8, f16) << down;
    EXPECT_EQ(down ? -s : s, t16.y - t8.y) << down;
  }
}

TEST_F(GraceNoteTest, GroupingLaysOutGraceNotesLeftOfTheAccidental) {
  GraceScene s(67, {69, 71});
  ECAccidental* accidental = new ECAccidental((BYTE)1);
  s.note->AddChild(accidental, 0);
  accidental->GetData(2, 1);
  ECBeam* beam = new ECBeam;
  s.note->AddChild(beam, 0);
  auto* beamData = dynamic_cast<DCsvBeam*>(beam->GetData(2, 1));
  ASSERT_NE(nullptr, beamData);
  TwipsSurface surface(10, 10, 96);
  // The grouping spaces the notes by their widths, so the frames are measured before it is
  // applied.
  for (size_t i = 0; i < 2; ++i) s.Grace(i)->UpdateFrame(&surface.dc, 0);
  const int width = s.Grace(0)->GetWidth();
  ASSERT_GT(width, 0);

  ACGroup group;
  group.SetLayoutID(0);
  group.Apply(s.staff.group);

  auto* a = dynamic_cast<DCsvBase*>(accidental->GetData(2, 0));
  const int ax = a->GetX(0, 1, 0, 0);
  ASSERT_LT(ax, 0);
  const int hw = MCMusicFont::GetMusicFont()->GetNoteheadWidth(1) / 2;
  const int gap = DCsvNote::GraceNoteGap();
  // Keeps the two distances apart: the gap to the note must be wider than the half notehead
  // between grace notes.
  ASSERT_GT(gap, hw);
  EXPECT_EQ(ax - width - hw - gap, s.Grace(0)->GetX(0, 0, 0, 0)) << "apart from the note";
  // The list runs outward from the note: the second grace note stands width + hw further left than
  // the first.
  EXPECT_EQ(ax - 2 * (width + hw) - gap, s.Grace(1)->GetX(0, 0, 0, 0)) << "close to each other";
  // Both had a slash by default. Earlier and last follow the order of adding, so the slash stays
  // on the leftmost note.
  EXPECT_EQ(0, s.Grace(0)->GetSlash()) << "the earlier one loses its slash";
  EXPECT_EQ(1, s.Grace(1)->GetSlash()) << "the last keeps it";
  EXPECT_EQ(1, beamData->IsGrace()) << "the grace beam";
}

TEST_F(GraceNoteTest, DrawnAloneAndWithItsSlash) {
  // Alone: glyph 201, or 71 with the stem down; the two differ in ink.
  QImage alone[2];
  for (int down = 0; down <= 1; ++down) {
    TwipsSurface p(120, 120, 96, 100, QPoint(0, 120));
    DCsvGraceNote g;
    g.SetStemDirection(down, 1);
    // At 96 dpi a pixel is 15 twips, so the 120 pixels hold 1800 and the rectangle fits. Its top
    // is the larger number because y grows upward.
    CRect r(100, 1700, 1700, 100);
    EXPECT_EQ(1, g.DrawInRect(&p.dc, &r));
    // The surface ends with this pass, while the comparison after the loop needs both pictures.
    alone[down] = p.Image().copy();
    alone[down].save(QString::fromStdString(ArtifactPath("grace_alone_" + std::to_string(down) + ".png")));
    EXPECT_TRUE(InkBox(alone[down]).isValid()) << down;
  }
  EXPECT_NE(alone[0], alone[1]);

  // In the score at two resolutions: the slash adds ink left of the stem.
  for (int dpi : {96, 300}) {
    int ink[2];
    for (int slash = 0; slash <= 1; ++slash) {
      TwipsSurface s(900 * dpi / 1440, 1200 * dpi / 1440, dpi, 100, QPoint(0, 900 * dpi / 1440));
      DCsvGraceNote g;
      g.SetValue(128, 0);
      g.SetStemDirection(0, 1);
      g.SetSlash(slash, 1);
      g.GetSpelling().SetPitch(67, 0, 1);
      g.SetPosition(300, 0, 0, 0);
      EXPECT_EQ(1, g.Draw(&s.dc, CPoint(0, 0), 0, nullptr));
      ink[slash] = InkIn(s.Image(), s.image.rect());
      s.Image().save(
          QString::fromStdString(ArtifactPath("grace_" + std::to_string(slash) + "_" + std::to_string(dpi) + ".png")));
    }
    EXPECT_GT(ink[0], 0) << dpi;
    // The two drawings differ in the slash setting alone, so any extra ink is the slash.
    EXPECT_GT(ink[1], ink[0]) << dpi;
  }
}
