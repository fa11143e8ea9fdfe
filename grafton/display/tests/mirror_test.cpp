// Mirrors: where clefs, keys and meters shown again sit in their column's
// ruler, how their frames and drawings borrow the mirrored data, and what a
// mirror of anything else answers.
#include <gtest/gtest.h>

#include "actions_support.h"
#include "grafton/ACDraw.h"
#include "grafton/ACsvBase.h"
#include "grafton/DCsvClef.h"
#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvKey.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvMirror.h"
#include "grafton/MCMusicFont.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMirror.h"

using namespace actiontest;

namespace {

// Fixture for one staff and two measures whose second column, the conductor's measure 2, has a
// ruler set by hand. Each entry gets its own x, so a mirror's position tells which ruler entry it
// was taken from. Sign puts the event to be mirrored in place, MirrorOf makes a mirror of it in
// staff 1, measure 2, and Placed runs Position and reads the result.
class Mirrors : public ScoreTest {
 protected:
  void SetUp() override {
    ScoreTest::SetUp();
    Build(1, 2);
    ACCreateData create;
    create.Apply(conductor);
    column = dynamic_cast<DCsvConductorMeasure*>(Data(M(0, 2)));
    ASSERT_NE(nullptr, column);
    MCRulerRuler* ruler = column->GetRuler();
    ruler->SetPrologX(0, 100);
    ruler->SetPrologX(1, 400);
    ruler->SetPrologX(2, 900);
    // The postlog has to be added before its entries can be given their places.
    ruler->AddPostlog();
    ruler->SetPostlogX(0, 200);
    ruler->SetPostlogX(1, 500);
    // The staff space in which a clef mirror's drop is expected: s times the number of lines below
    // the top line.
    s = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3);
  }
  template <class E>
  E* Sign(E* e, float time = 4.0f) {
    // Time 4.0 opens measure 2 and earlier times go to measure 1. A sign can thus stand in measure
    // 1 while its mirror, which MirrorOf keeps in measure 2, shows it again later.
    MCTime t(time);
    e->SetTime(&t);
    e->SetVoiceTrack(14, 1);
    M(1, time >= 4.0f ? 2 : 1)->AddChild(e, 1);
    // Called for its effect on the event; the tests fetch the data again when they need it.
    e->GetData(2, 1);
    return e;
  }
  // The prolog argument chooses between prolog (1) and postlog (0), and location between the upper
  // staff (1) and the lower staff (0). Both are set on the display data, after the mirror has its
  // measure and its event.
  DCsvMirror* MirrorOf(ECBase* of, int prolog, int location) {
    ECMirror* mirror = new ECMirror;
    MCTime t(4.0f);
    mirror->SetTime(&t);
    M(1, 2)->AddChild(mirror, 1);
    mirror->SetMirrorEvent(of, 1);
    auto* data = dynamic_cast<DCsvMirror*>(mirror->GetData(2, 1));
    EXPECT_NE(nullptr, data);
    data->SetProlog(prolog);
    data->SetLocation(location);
    return data;
  }
  CPoint Placed(DCsvMirror* d) {
    // A refusal is reported but does not end the test, so the caller's comparison still runs and
    // shows the position that was left.
    EXPECT_EQ(1, d->Position(conductor, Staff(1), M(1, 2), nullptr, 0));
    return d->GetPosition(0, 0, 0, 0);
  }

  DCsvConductorMeasure* column = nullptr;
  int s = 0;
};

}  // namespace

TEST_F(Mirrors, KeysAndMetersSitInThePrologOrThePostlog) {
  MCRulerRuler* ruler = column->GetRuler();
  // The key stands in measure 1, yet the positions expected below come from measure 2's column:
  // the place follows the mirror and not the event it shows.
  ECKey* key = Sign(new ECKey(2, 0, 0), 0.0f);
  ECMeter* meter = conductor->GetMeterAtTime(*M(0, 1)->GetTime());
  ASSERT_NE(nullptr, meter);
  // Keys take prolog entry 1 and postlog entry 0, meters prolog entry 2 and postlog entry 1. The
  // postlog has no slot for clefs ahead of the keys, hence the shift by one.
  const int keyProlog = ruler->GetPrologX(1), meterProlog = ruler->GetPrologX(2);
  const int keyPostlog = ruler->GetPostlogX(0, 1), meterPostlog = ruler->GetPostlogX(1, 1);
  // With equal places a key put in the meter's slot would pass unnoticed.
  ASSERT_NE(keyProlog, meterProlog);
  ASSERT_NE(keyPostlog, meterPostlog);
  EXPECT_EQ(CPoint(keyProlog, 0), Placed(MirrorOf(key, 1, 1)));
  EXPECT_EQ(CPoint(keyPostlog, 0), Placed(MirrorOf(key, 0, 1)));
  EXPECT_EQ(CPoint(meterProlog, 0), Placed(MirrorOf(meter, 1, 1)));
  EXPECT_EQ(CPoint(meterPostlog, 0), Placed(MirrorOf(meter, 0, 1)));
  // On the lower staff: the measure's left-hand offset.
  dynamic_cast<DCsvMeasure*>(Data(M(1, 2)))->SetLeftHandOffset(-2000);
  // Location 0 changes y alone, from 0 to the left-hand offset; x is still the key's postlog
  // entry.
  EXPECT_EQ(CPoint(keyPostlog, -2000), Placed(MirrorOf(key, 0, 0)));
  // Without the measure's data there is no left-hand offset to read, so Position has to answer 0.
  M(1, 2)->RemoveData(2);
  DCsvMirror* lost = MirrorOf(key, 0, 0);
  EXPECT_EQ(0, lost->Position(conductor, Staff(1), M(1, 2), nullptr, 0)) << "its measure has no data";
  EXPECT_EQ(0, MirrorOf(key, 0, 1)->Position(M(1, 2), nullptr, nullptr, nullptr, 0)) << "not a conductor";
}

TEST_F(Mirrors, AClefMirrorSitsAtTheFirstPrologEntryOneLinePerSpaceDown) {
  struct Case {
    BYTE type;
    int lines;
  };
  // The line the clef names, counted in spaces down from the top line at y 0. With s at 100 the
  // treble clef sits at -300, the bass clef at -100 and the alto clef at -200.
  const Case cases[] = {{0, 3}, {3, 1}, {7, 2}};  // treble, bass, alto
  for (const Case& c : cases) {
    ECClef* clef = Sign(new ECClef(c.type), 0.0f);
    // Unlike keys and meters, a clef goes to prolog entry 0 whichever way the prolog flag is set.
    for (int prolog = 0; prolog < 2; ++prolog)
      EXPECT_EQ(CPoint(column->GetRuler()->GetPrologX(0), -s * c.lines), Placed(MirrorOf(clef, prolog, 1)))
          << (int)c.type;
  }
}

TEST_F(Mirrors, DrawingBorrowsTheClefAndLeavesItAsItWas) {
  ECClef* clef = Sign(new ECClef(3), 0.0f);
  auto* data = dynamic_cast<DCsvClef*>(Data(clef));
  // Clef and mirror stand far apart so that their ink can be told apart. At 96 dpi a pixel is 15
  // twips: the clef's x of 3000 is pixel 200 and the mirror's 300 is pixel 20. Offset, size and
  // courtesy flag are set too, so that there is state a careless drawing could lose.
  data->SetPosition(3000, -600, 0, 0);
  data->SetOffset(10, 20, 0, 0, 0);
  data->SetFullSize(0);
  data->SetHideCourtesy(1);
  DCsvMirror* mirror = MirrorOf(clef, 1, 1);
  mirror->SetPosition(300, -600, 0, 0);
  TwipsSurface surface(300, 100, 96, 100, QPoint(0, 10));
  mirror->UpdateFrame(&surface.dc, 0);
  EXPECT_GT(mirror->GetFrameMetrics().GetWidth(), 0);
  // The clef is measured again only after the mirror, so the mirror's frame cannot lean on a frame
  // already updated by the clef itself.
  data->SetFrameDirty(1);
  data->UpdateFrame(&surface.dc, 0);
  EXPECT_GT(mirror->GetFrameMetrics().GetWidth(), data->GetFrameMetrics().GetWidth()) << "the copy is full size";
  // Taken after the clef's own frame update, which may change flags as well. What is compared is
  // then the effect of the mirror's Draw alone.
  const int flags = data->GetFlagsValue();
  EXPECT_EQ(0, mirror->Draw(&surface.dc, CPoint(0, 0), 0, nullptr));
  EXPECT_EQ(flags, data->GetFlagsValue());
  EXPECT_EQ(CPoint(3000, -600), data->GetPosition(0, 0, 0, 0));
  EXPECT_EQ(CPoint(10, 20), data->GetOffset(0, 0, 0));
  const QImage& image = surface.Image();
  image.save(QString::fromStdString(ArtifactPath("actions-mirror-clef.png")));
  // The first rectangle starts at pixel 15, just left of the mirror's pixel 20; the second starts
  // at pixel 190, just left of the clef's pixel 200. Ink in the second would mean that the mirror
  // drew at the borrowed clef's position.
  EXPECT_GT(InkIn(image, QRect(15, 0, 40, 100)), 20) << "at the mirror's place";
  EXPECT_EQ(0, InkIn(image, QRect(190, 0, 110, 100))) << "not at the clef's";
  // Hiding the clef is enough to hide its mirror: 128 is the answer for a hidden item.
  data->SetHidden(1);
  EXPECT_EQ(128, mirror->Draw(&surface.dc, CPoint(0, 0), 0, nullptr));
  mirror->SetHidden(1);
  EXPECT_EQ(128, mirror->Draw(&surface.dc, CPoint(0, 0), 0, nullptr));
}

TEST_F(Mirrors, AMirrorOfAnotherKindOrOfNothingDrawsNothing) {
  ECNote* note = Note(M(1, 1), 0.0f);
  note->GetData(2, 1);
  // A note is a valid event with display data of its own, but not a clef, key or meter, so Draw
  // answers 256 and Position 0, just as for the mirror without an event below.
  DCsvMirror* other = MirrorOf(note, 1, 1);
  TwipsSurface surface(10, 10, 96);
  EXPECT_EQ(256, other->Draw(&surface.dc, CPoint(0, 0), 0, nullptr));
  EXPECT_EQ(0, other->Position(conductor, Staff(1), M(1, 2), nullptr, 0));
  DCsvMirror loose;
  EXPECT_EQ(256, loose.Draw(&surface.dc, CPoint(0, 0), 0, nullptr));
  EXPECT_EQ(0, loose.Position(conductor, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(1, loose.IsProlog());
  EXPECT_EQ(1, loose.GetLocation());
  DCsvMirror assigned;
  // Both flags of the source are cleared because a new mirror starts with both at 1: a plain copy
  // would leave 0 in the target, so the 1s show that assignment does not carry them over.
  other->SetProlog(0);
  other->SetLocation(0);
  assigned = *other;
  EXPECT_EQ(1, assigned.IsProlog()) << "assignment sets both flags";
  EXPECT_EQ(1, assigned.GetLocation());
}

TEST_F(Mirrors, AKeyCopyUnderAnotherClefShowsThatClefsAccidentals) {
  Sign(new ECClef(0), 0.0f);
  Sign(new ECClef(3), 4.0f);  // bass from the second measure
  ECKey* key = Sign(new ECKey(3, 0, 0), 0.0f);
  ACCreateData create;
  // Applied again because the clefs and the key were added after SetUp's pass.
  create.Apply(conductor);
  auto* data = dynamic_cast<DCsvKey*>(Data(key));
  ASSERT_NE(nullptr, data);
  DCsvMirror* mirror = MirrorOf(key, 1, 1);
  // Both get the same place, so a difference between the pictures can come only from the clef they
  // are drawn under.
  data->SetPosition(300, -600, 0, 0);
  mirror->SetPosition(300, -600, 0, 0);
  // Each drawing gets a fresh surface of the same size, which makes the ink boxes comparable pixel
  // by pixel.
  auto draw = [&](DCsvBase* d, const char* name) {
    TwipsSurface surface(120, 120, 96, 100, QPoint(0, 20));
    d->Draw(&surface.dc, CPoint(0, 0), 0, nullptr);
    surface.Image().save(QString::fromStdString(ArtifactPath(name)));
    return InkBox(surface.Image());
  };
  const QRect own = draw(data, "actions-mirror-key-own.png");
  const QRect copy = draw(mirror, "actions-mirror-key-copy.png");
  // The key is drawn once more after its mirror, to catch a clef that the mirror's drawing left
  // behind in the borrowed data.
  const QRect again = draw(data, "actions-mirror-key-again.png");
  ASSERT_FALSE(own.isNull());
  ASSERT_FALSE(copy.isNull());
  // Image rows grow downwards, so a larger top means lower on the staff.
  EXPECT_GT(copy.top(), own.top()) << "bass-clef sharps sit lower on the staff";
  EXPECT_EQ(own, again) << "the key itself still shows them for its own clef";
  EXPECT_EQ(9, data->GetClef());
}
