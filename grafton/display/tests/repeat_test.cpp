// Repeat signs: glyphs and widened frames, places in the measure, the rests
// they stand for (suppressed while the sign is there, never hidden), and
// their drawing.
#include <gtest/gtest.h>

#include <memory>

#include "archive_support.h"
#include "chord_support.h"
#include "display_support.h"
#include "grafton/DCsvGroup.h"
#include "grafton/DCsvRepeat.h"
#include "grafton/MCRulerRuler.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECRepeat.h"

namespace {

// Fixture whose set-up measures the music font before each test body. The tests take their
// expected widths and offsets from that font and from the scene's ruler, not from fixed pixel
// counts, and most build a fresh scene per case so that no state carries over.
class RepeatTest : public ProfileTest {
 protected:
  // The metrics come from a real 96 dpi device context and must be in place before any scene is
  // built. A fatal assertion here keeps the test body from running, so a font without usable
  // metrics shows up as one clear failure.
  void SetUp() override {
    ProfileTest::SetUp();
    TwipsSurface s(10, 10, 96);
    MCMusicFont::GetMusicFont()->SetExtentDirty(1, 4);
    MCMusicFont::GetMusicFont()->UpdateFontMetrics(&s.dc);
    ASSERT_GT(Space(), 8);
  }
  // Unit for the expected values: the gap between repeated glyphs is one of these, the height
  // above the origin three.
  static int Space() { return MCMusicFont::GetMusicFont()->GetNoteheadHeight(3); }
};

// A 4/4 measure in a group with a ruler, a rest and a repeat sign at a tick.
struct RepeatScene {
  ChordStaff staff;
  ECRest* rest = new ECRest;
  ECRepeat* repeat;
  // Borrowed from the group's data; the scene never deletes it.
  MCRulerRuler* ruler = nullptr;

  // Ticks are given at 256 to the quarter, so a 4/4 measure spans 1024 and the rest fills it. Tick
  // 512 becomes 512 * PPQ / 256, or two quarters; multiplying first keeps the integer division
  // from losing fractions.
  RepeatScene(int type, int tick) : repeat(new ECRepeat((BYTE)type)) {
    ECMeter divisions(4, 4, 0);
    MCRuler staffRuler;
    staffRuler.CreateDivMarks(&divisions, 64);
    ruler = dynamic_cast<DCsvGroup*>(staff.group->GetData(2, 0))->GetRuler();
    *ruler = staffRuler;
    ruler->MediateRulers(staffRuler);
    ruler->SetOptimumWidth(1);
    rest->GetTime()->SetTicks(0, MCTime::GlobalPPQ);
    staff.measure->AddChild(rest, 1);
    // The result is dropped because the call is made for its effect: Rest() below asks with 0 and
    // its cast is dereferenced unchecked.
    rest->GetData(2, 1);
    Rest()->SetValue(1024, 0);
    Rest()->SetTickDuration(1024);
    repeat->GetTime()->SetTicks(tick * MCTime::GlobalPPQ / 256, MCTime::GlobalPPQ);
    staff.measure->AddChild(repeat, 1);
    repeat->GetData(2, 1);
  }
  DCsvRest* Rest() { return dynamic_cast<DCsvRest*>(rest->GetData(2, 0)); }
  DCsvRepeat* Data() { return dynamic_cast<DCsvRepeat*>(repeat->GetData(2, 0)); }
  int Position() { return Data()->Position(staff.group, nullptr, nullptr, nullptr, 0); }
};

}  // namespace

TEST_F(RepeatTest, GlyphsAndFrames) {
  // Types 0 to 2 share one glyph and differ only in the number of copies. Type 2, for example,
  // must be the glyph's width plus two spaces.
  const UINT glyphs[] = {213, 213, 213, 199, 212, 34, 0, 0};
  const int copies[] = {1, 2, 3, 1, 1, 1, 1, 1};
  for (int type = 0; type < 8; ++type) {
    RepeatScene s(type, 0);
    EXPECT_EQ(glyphs[type], s.Data()->GetFontFromType()) << type;
    // Types 6 and 7 have glyph 0, so there are no metrics to compare a frame with.
    if (!glyphs[type]) continue;
    const MCMusicFont::MusicFontMetrics m = MCMusicFont::GetMusicFont()->GetMusicMetrics(glyphs[type], 0);
    EXPECT_GT(m.GetWidth(), 0) << "ink of " << type;
    s.Data()->SetFrameDirty(1);
    s.Data()->UpdateFrame(nullptr, 0);
    EXPECT_EQ(m.GetWidth() + (copies[type] - 1) * Space(), s.Data()->GetWidth()) << type;
  }
}

TEST_F(RepeatTest, PlacesInTheMeasure) {
  struct Case {
    int type, tick, voice;
  } cases[] = {{0, 256, 0}, {2, 512, 1}, {4, 256, 0}, {4, 768, 0}, {5, 0, 0}, {3, 0, 4}, {0, 0, 5}};
  // Type 4 appears at ticks 256 and 768 to show that its tick does not move it.
  for (const Case& c : cases) {
    RepeatScene s(c.type, c.tick);
    s.repeat->SetVoiceTrack((BYTE)c.voice, 0);
    ASSERT_EQ(1, s.Position()) << c.type;
    // Types from 4 up sit halfway to the barline; lower ones stand at the x of their own tick.
    const int x = c.type >= 4 ? s.ruler->GetBarlineX() / 2 : s.ruler->GetXPositionForTick2(c.tick, 0x4000, 0x4000);
    EXPECT_EQ(x, s.Data()->GetX(0, 0, 0, 0)) << c.type << "@" << c.tick;
    auto* measureData = dynamic_cast<DCsvMeasure*>(s.staff.measure->GetData(2, 0));
    // Voices above 3 are measured from the left-hand offset, the others from the measure's own
    // origin.
    const int y = c.voice > 3 ? measureData->GetLeftHandOffset() - 3 * Space() : -3 * Space();
    EXPECT_EQ(y, s.Data()->GetY(0, 0, 0, 0)) << "voice " << c.voice;
  }
  RepeatScene s(0, 0);
  EXPECT_EQ(0, s.Data()->Position(nullptr, nullptr, nullptr, nullptr, 0)) << "no root";
}

TEST_F(RepeatTest, RestsComeBackWhenTheRepeatGoes) {
  RepeatScene s(4, 0);
  TwipsSurface surface(300, 200, 96, 100, QPoint(20, 150));
  ASSERT_EQ(1, s.Rest()->Position(s.staff.group, nullptr, nullptr, nullptr, 0));
  ASSERT_EQ(1, s.Position());
  DCsvRest* rest = s.Rest();
  EXPECT_EQ(1, rest->IsSuppressed());
  EXPECT_EQ(0, rest->IsHidden()) << "the user's flag is not touched";
  // 128 is the result for a suppressed rest; the same call gives 1 once the rest is back.
  EXPECT_EQ(128, rest->Draw(&surface.dc, CPoint(0, 0), 0, nullptr));
  rest->SetPositionDirty(0);
  const CPoint at = rest->GetPosition(0, 1, 0, 0);
  // The point tested is the rest's own position, so a miss comes from the suppression and not from
  // aiming elsewhere.
  EXPECT_EQ(128, rest->HitTest(&surface.dc, 0, at, CPoint(0, 0), 0));
  // This also proves the surface is still blank, which the ink check at the end of the test relies
  // on.
  EXPECT_FALSE(InkBox(surface.Image()).isValid());
  // Positioning the rest again keeps it suppressed while the sign is there.
  ASSERT_EQ(1, rest->Position(s.staff.group, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(1, rest->IsSuppressed());

  // Stored and read back: nothing of the suppression travels.
  // (A copy without its element: the archive would carry the element too.)
  DCsvRest stored(*rest);
  stored.SetOwner(nullptr);
  const Bytes bytes = StoreBytes([&](CArchive& ar) { ar << &stored; });
  DCsvRest* back = nullptr;
  EXPECT_EQ(0u, LoadBytes(bytes, [&](CArchive& ar) { ar >> back; }));
  // Ownership is taken before the assertion, since a fatal failure returns at once and would
  // otherwise leak the loaded rest.
  std::unique_ptr<DCsvRest> owned(back);
  ASSERT_TRUE(back);
  EXPECT_EQ(0, back->IsHidden());
  EXPECT_EQ(0, back->IsSuppressed());

  // The repeat removed: the next positioning brings the rest back.
  s.staff.measure->RemoveChild(s.repeat, 1);
  // Suppression is worked out during positioning, so the flag is read only after this call.
  ASSERT_EQ(1, rest->Position(s.staff.group, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(0, rest->IsSuppressed());
  EXPECT_EQ(1, rest->Draw(&surface.dc, CPoint(0, 0), 0, nullptr));
  EXPECT_TRUE(InkBox(surface.Image()).isValid());
}

TEST_F(RepeatTest, DrawsOneTwoOrThreeGlyphs) {
  for (int dpi : {96, 300}) {
    int ink[3];
    for (int type = 0; type <= 2; ++type) {
      RepeatScene s(type, 0);
      // Sizes are in twips, 1440 to the inch: 1400 across gives 93 pixels at 96 dpi and 291 at
      // 300.
      TwipsSurface surface(1400 * dpi / 1440, 1000 * dpi / 1440, dpi, 100, QPoint(0, 500 * dpi / 1440));
      s.Data()->SetPosition(200, 0, 0, 0);
      EXPECT_EQ(1, s.Data()->Draw(&surface.dc, CPoint(0, 0), 0, nullptr));
      ink[type] = InkIn(surface.Image(), surface.image.rect());
      surface.Image().save(
          QString::fromStdString(ArtifactPath("repeat_" + std::to_string(type) + "_" + std::to_string(dpi) + ".png")));
    }
    EXPECT_GT(ink[0], 0) << dpi;
    // Ink is compared as a ratio to the single glyph, which holds at either resolution. Both
    // tolerances are 15 percent, leaving room for antialiasing and rounding.
    EXPECT_NEAR(2.0, (double)ink[1] / ink[0], 0.3) << dpi;
    EXPECT_NEAR(3.0, (double)ink[2] / ink[0], 0.45) << dpi;
  }
  // A type without a glyph must leave the surface blank; the result of Draw is not checked here.
  RepeatScene none(6, 0);
  TwipsSurface surface(100, 100, 96, 100, QPoint(0, 50));
  none.Data()->Draw(&surface.dc, CPoint(0, 0), 0, nullptr);
  EXPECT_FALSE(InkBox(surface.Image()).isValid()) << "type 6 draws nothing";
}
