// The stand-in display kinds the layout engine reads: stored values come back,
// copies keep them and own a ruler of their own, and the staff measure's kind
// is registered for measures.
#include <gtest/gtest.h>

#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvNotate.h"
#include "grafton/MCMusicFont.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/registry/CPluginData.h"

// Each setter gets a different number, so a getter that reads a neighbour's field fails.
TEST(DCsvMeasureStandIn, ValuesCopiesAndRuler) {
  DCsvMeasure m;
  ASSERT_NE(nullptr, m.GetRuler());
  m.SetLedgersAboveStaff(3);
  m.SetLedgersBelowStaff(4);
  m.SetLedgersBetweenStaff(250);
  m.SetLeftHandOffset(-1440);
  // Upper staff, lower staff and whole height are three separate values: 2520 is not 480 + 600, so
  // a height summed from the staves would show.
  m.SetHeights(480, 600, 2520);
  m.SetWidth(3000);
  // Set to 5 and read back as 1: the query answers yes or no, not the number stored.
  m.SetCollapsedMeasure(5);
  EXPECT_EQ(3, m.GetLedgersAboveStaff());
  EXPECT_EQ(4, m.GetLedgersBelowStaff());
  EXPECT_EQ(250, m.GetLedgersBetweenStaff());
  EXPECT_EQ(-1440, m.GetLeftHandOffset());
  EXPECT_EQ(480, m.GetHeightUpperStaff());
  EXPECT_EQ(600, m.GetHeightLowerStaff());
  EXPECT_EQ(2520, m.GetHeight());
  EXPECT_EQ(3000, m.GetWidth());
  EXPECT_EQ(1, m.IsCollapsedMeasure());

  // The copy constructor and Copy are separate ways to duplicate a measure, so both are checked.
  // The rulers are compared by address, since equal contents would not reveal a shared one.
  DCsvMeasure copy(m);
  EXPECT_NE(m.GetRuler(), copy.GetRuler());
  EXPECT_EQ(4, copy.GetLedgersBelowStaff());
  EXPECT_EQ(-1440, copy.GetLeftHandOffset());
  DCsvMeasure assigned;
  assigned.Copy(&m);
  EXPECT_EQ(2520, assigned.GetHeight());
  EXPECT_NE(m.GetRuler(), assigned.GetRuler());
}

// Bit n of the mask stands for voice n. With two staves 0x13 leaves voices 0 and 1 on the upper
// staff, not single, and voice 4 alone on the lower, single. A staff without voices counts as
// single, as the upper staff of 0x30 does.
TEST(DCsvMeasureStandIn, SingleVoiceByStaff) {
  struct Case {
    BYTE voices;
    int twoStaff, lower, single;
  } cases[] = {
      {0x00, 0, 0, 1}, {0x01, 0, 0, 1}, {0x03, 0, 0, 0}, {0x11, 0, 1, 0},  // one staff counts all voices
      {0x11, 1, 0, 1}, {0x11, 1, 1, 1}, {0x13, 1, 0, 0}, {0x13, 1, 1, 1},  // voices 0-3 upper, 4-7 lower
      {0x30, 1, 1, 0}, {0x30, 1, 0, 1},
  };
  for (const Case& c : cases) {
    DCsvMeasure m;
    m.SetVoices(c.voices, c.twoStaff);
    EXPECT_EQ(c.single, m.IsSingleVoice(c.lower)) << int(c.voices) << " two " << c.twoStaff << " lower " << c.lower;
  }
}

TEST(DCsvMeasureStandIn, RegisteredForMeasures) {
  // The kinds must be registered before the class is looked up or an element is asked for its
  // display data.
  RegisterDisplayData();
  EXPECT_EQ(RUNTIME_CLASS(DCsvMeasure), CPluginData::GetDataClass(2, 32));
  ECMeasure* measure = new ECMeasure;
  measure->Ref();
  DCsvMeasure* data = dynamic_cast<DCsvMeasure*>(measure->GetData(2, 1));
  ASSERT_NE(nullptr, data);
  EXPECT_NE(nullptr, data->GetRuler());
  measure->Unref(1);
}

TEST(DCsvNotateStandIn, ValuesStemsAndOverrides) {
  DCsvNotate n;
  n.SetValue(300, 0);
  EXPECT_EQ(2048, n.GetValue()) << "none of the listed values: a breve";
  EXPECT_EQ(1, n.IsStemHidden());
  n.SetValue(32, 0);
  EXPECT_EQ(0, n.IsStemHidden());
  // The stored length is 7: asked with 0 the getter gives 7 + 2 = 9, asked with 1 the bare 7.
  EXPECT_EQ(1, n.SetStemLength(7, 1, 0));
  EXPECT_EQ(9, n.GetStemLength(0)) << "a 32nd's flag adds 2";
  EXPECT_EQ(7, n.GetStemLength(1));
  EXPECT_EQ(1, n.SetStemLength(5, 0, 1));
  EXPECT_EQ(0, n.SetStemLength(3, 0, 0)) << "refused under the user's override";
  EXPECT_EQ(5, n.GetStemLength(0));
  const int half = MCMusicFont::GetMusicFont()->GetNoteheadHeight(0) / 2;
  EXPECT_EQ(5 * half, n.GetStemHeight());
  // Direction 1 turns the sign of the stem height. The automatic call after it returns 0 and
  // leaves the user's direction, so the height stays at -5 halves.
  EXPECT_EQ(1, n.SetStemDirection(1, 1));
  EXPECT_EQ(0, n.SetStemDirection(0, 0));
  EXPECT_EQ(-5 * half, n.GetStemHeight());
  EXPECT_EQ(0, n.SetStemSide(1, 0) && n.IsStemSideOverride());

  // Ticks scaled by the base pair unless raw or equal; base1 0 gives 0.
  n.SetTickDuration(384);
  // Asked raw, the 384 ticks come back as they are; otherwise 384 * 256 / 384 = 256.
  n.SetBase(384, 256);
  EXPECT_EQ(384, n.GetTickDuration(1));
  EXPECT_EQ(256, n.GetTickDuration(0));
  n.SetBase(0, 256);
  EXPECT_EQ(0, n.GetTickDuration(0));
  EXPECT_EQ(256, n.GetBase(0));
  EXPECT_EQ(0, n.GetBase(2));
}
